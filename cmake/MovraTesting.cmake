# Helpers for tests that run under mpirun or run the whole program.

execute_process(COMMAND id -u OUTPUT_VARIABLE MOVRA_UID OUTPUT_STRIP_TRAILING_WHITESPACE)
set(MOVRA_MPIRUN_FLAGS --oversubscribe --bind-to none)
if(MOVRA_UID STREQUAL "0")
  list(APPEND MOVRA_MPIRUN_FLAGS --allow-run-as-root)
endif()
set(MOVRA_TEST_TIMEOUT 300 CACHE STRING "Seconds before a hanging MPI or end-to-end test is killed")

# The sanitizer settings every rank started by mpirun receives from the test's environment.
set(MOVRA_MPIRUN_SANITIZER_ENV -x ASAN_OPTIONS -x LSAN_OPTIONS -x UBSAN_OPTIONS)

# movra_add_mpi_test(NAME <name> TARGET <exe> NP <ranks> THREADS <threads> [ARGS ...])
# Runs <exe> as `mpirun -np <ranks>` with OMP_NUM_THREADS=<threads>, killed by a timeout.
# The test holds <ranks> processors, so that `ctest -j` starts no more processes than it may.
function(movra_add_mpi_test)
  cmake_parse_arguments(T "" "NAME;TARGET;NP;THREADS" "ARGS" ${ARGN})
  add_test(NAME ${T_NAME}
    COMMAND timeout ${MOVRA_TEST_TIMEOUT} ${MPIEXEC_EXECUTABLE} -np ${T_NP} ${MOVRA_MPIRUN_FLAGS}
            -x OMP_NUM_THREADS=${T_THREADS} ${MOVRA_MPIRUN_SANITIZER_ENV} $<TARGET_FILE:${T_TARGET}> ${T_ARGS})
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "OMP_NUM_THREADS=${T_THREADS}" PROCESSORS ${T_NP})
endfunction()

# movra_add_e2e_test(NAME <name> [PROCESSORS <n>] COMMAND <cmd...>)
# Whole-program tests; they find the binary, mpirun and its flags in the environment.
# PROCESSORS: the most processes the test runs at once (default 1).
function(movra_add_e2e_test)
  cmake_parse_arguments(T "" "NAME;PROCESSORS" "COMMAND" ${ARGN})
  if(NOT T_PROCESSORS)
    set(T_PROCESSORS 1)
  endif()
  list(JOIN MOVRA_MPIRUN_FLAGS " " flags)
  add_test(NAME ${T_NAME} COMMAND timeout ${MOVRA_TEST_TIMEOUT} ${T_COMMAND})
  set_tests_properties(${T_NAME} PROPERTIES PROCESSORS ${T_PROCESSORS} ENVIRONMENT
    "MOVRAL1=$<TARGET_FILE:movral1>;MPIRUN=${MPIEXEC_EXECUTABLE};MPIRUN_FLAGS=${flags};SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()
