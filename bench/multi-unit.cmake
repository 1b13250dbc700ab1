# The update of several simulated units at once against one alone
# (docs/performance-multi-unit.md). Included by bench/CMakeLists.txt; runs the
# command line and upssim as the tests do, with the tests' support for that.
if(NOT TARGET benchmark::benchmark_main)
  find_package(benchmark REQUIRED)
endif()
add_executable(bench_multi_unit
  ${CMAKE_CURRENT_LIST_DIR}/MultiUnitUpdate.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/ChildProcess.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/UpssimProcess.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/TempDir.cpp)
target_include_directories(bench_multi_unit PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(bench_multi_unit PRIVATE brevantolemory_devsim benchmark::benchmark_main project_warnings)
target_compile_definitions(bench_multi_unit PRIVATE
  UPSSIM_PATH="$<TARGET_FILE:upssim>"
  CLI_PATH="$<TARGET_FILE:brevantolemory-cli>")
add_dependencies(bench_multi_unit upssim brevantolemory-cli)
