#include "data/data_bcast.h"

#include <cstdlib>

#include "core/array_transfer.h"
#include "core/log.h"
#include "data/data_values.h"

namespace {

const char *const kWhere = "MRQ_Data_MPI_Bcast";

int bcast_int(int v, int root, MPI_Comm comm) {
  MPI_Bcast(&v, 1, MPI_INT, root, comm);
  return v;
}

// The root's values into *values; the other ranks allocate them first.
void bcast_values(double **values, size_t count, bool root_rank, int root, MPI_Comm comm) {
  if (!root_rank) *values = data_values::new_values(count, 1, kWhere);
  MRQ_MPI_Bcast_chunked(*values, count, MPI_DOUBLE, root, comm);
}

// A string array of every rank replaced by the root's; the receiving ranks'
// old arrays are freed.
void bcast_strings(MRQ_StrArray **a, bool root_rank, int root, MPI_Comm comm) {
  MRQ_StrArray *old = *a;
  MRQ_StrArray_MPI_Bcast(a, root, comm);
  if (!root_rank) MRQ_StrArray_delete_all(old);
}

// A presence flag (MPI_CHAR), then the list when the root has one.
void bcast_key_list(MRQ_IntArray **list, bool root_rank, int root, MPI_Comm comm) {
  char present = root_rank && *list != nullptr ? 1 : 0;
  MPI_Bcast(&present, 1, MPI_CHAR, root, comm);
  if (present) MRQ_IntArray_MPI_Bcast(list, root, comm);
}

}  // namespace

void MRQ_Data_MPI_Bcast(MRQ_Data **pd, int root, MPI_Comm comm) {
  int rank = 0;
  MPI_Comm_rank(comm, &rank);
  const bool root_rank = rank == root;
  if (!root_rank) *pd = MRQ_Data_new();
  MRQ_Data *d = *pd;

  d->n = bcast_int(d->n, root, comm);
  d->p = bcast_int(d->p, root, comm);
  d->categorical = bcast_int(d->categorical, root, comm);
  const size_t count = static_cast<size_t>(d->n) * static_cast<size_t>(d->p);
  bcast_values(&d->X, count, root_rank, root, comm);
  const int separate_y = bcast_int(d->Y != d->X ? 1 : 0, root, comm);
  if (separate_y)
    bcast_values(&d->Y, count, root_rank, root, comm);
  else
    d->Y = d->X;

  bcast_strings(&d->names, root_rank, root, comm);
  bcast_strings(&d->aliases, root_rank, root, comm);
  if (d->categorical == 1) {
    size_t lists = static_cast<size_t>(d->p);
    MRQ_StrArray_ar_MPI_Bcast(&d->cat_labels, &lists, root, comm);
  }
  bcast_key_list(&d->primary, root_rank, root, comm);
  bcast_key_list(&d->secondary, root_rank, root, comm);
}
