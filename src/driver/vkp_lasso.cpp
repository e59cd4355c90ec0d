#include "driver/vkp_lasso.h"

#include "core/log.h"

void movral1_vkp_lasso(Args *) { MRQ_fatal("ERROR: the vkplasso method is not built yet.\n"); }
