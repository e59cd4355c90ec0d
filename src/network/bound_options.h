// Binding of an optional key=value argument list to an option table, for the
// layouts and the CSML writer: one place that turns the binder's result into the
// key of the refused entry. Local; not thread-safe (the binder writes targets).
#pragma once

#include "core/key_values.h"
#include "core/option_binder.h"

// Binds args (NULL keeps every default) to table. Returns NULL when every entry
// was applied, else the key of the entry the binder refused (borrowed from args).
const char *MRQ_bind_options(MRQ_KeyValues *args, MRQ_KeyValues_Option *table);
