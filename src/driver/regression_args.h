// The run's Args as the regression library reads it.
#pragma once

#include "driver/args.h"
#include "regression/view.h"

// The view of a's data and settings; it points into a, which must outlive it.
RegressionView movral1_regression_view(const Args *a);
