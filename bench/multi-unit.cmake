# The update of several simulated units at once against one alone
# (docs/performance-multi-unit.md). Included by bench/CMakeLists.txt; runs the
# command line and upssim as the tests do, with the tests' support for that.
add_executable(bench_multi_unit ${CMAKE_CURRENT_LIST_DIR}/MultiUnitUpdate.cpp)
target_include_directories(bench_multi_unit PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(bench_multi_unit PRIVATE test_support benchmark::benchmark_main project_warnings)
target_compile_definitions(bench_multi_unit PRIVATE BREVANTOLEMORY_CLI="$<TARGET_FILE:brevantolemory-cli>")
add_dependencies(bench_multi_unit upssim brevantolemory-cli)
