#include "driver/sem_lasso.h"

#include "core/log.h"

void movral1_sem_lasso(Args *) { MRQ_fatal("ERROR: the semlasso method is not built yet.\n"); }
