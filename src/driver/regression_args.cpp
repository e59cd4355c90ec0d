// The regression entry points that take the run's Args: each reads it through its view.
#include "driver/regression_args.h"

#include "regression/buffer.h"
#include "regression/prepare.h"

RegressionView movral1_regression_view(const Args *a) {
  RegressionView v{};
  v.n = a->n;
  v.Dx = a->Dx;
  v.x_list = a->x_list;
  // Without a target list this is 0, so the list's size is read only when there is a list.
  v.targets = a->y_list != nullptr ? static_cast<int>(a->y_list->size) : 0;
  v.modulator_is_expression = a->Z_file == nullptr;
  v.verbose = a->verbose;
  v.list_type = a->list_type;
  v.lambda_min_ratio = a->lambda_min_ratio;
  return v;
}

// data must be the Args itself. The plain method's balancer data is a SemRun, so its callback
// passes the record's a instead.
Buffer *Buffer_new(int /*thread*/, void *data) {
  const RegressionView v = movral1_regression_view(static_cast<const Args *>(data));
  return Buffer_new_for(&v);
}

// The view is rebuilt on each call, so it follows the current settings in a.
LeftOutPositions prepare_vkp_data(Args *a, Buffer *b, int count, int y, int z, int *p_out, double *wsum_out) {
  const RegressionView v = movral1_regression_view(a);
  return prepare_vkp_data(&v, b, count, y, z, p_out, wsum_out);
}

int prepare_sem_data(Args *a, Buffer *b, int y, int *p_out) {
  const RegressionView v = movral1_regression_view(a);
  return prepare_sem_data(&v, b, y, p_out);
}
