# Lookup, attribute, typed-value, copy and merge benchmarks against pugixml (ratios printed at the end).
# Included from bench/CMakeLists.txt.
find_package(benchmark REQUIRED)
find_package(pugixml REQUIRED)
add_executable(lookup_bench ${CMAKE_CURRENT_LIST_DIR}/LookupBench.cpp)
target_link_libraries(lookup_bench PRIVATE td_xml benchmark::benchmark pugixml::pugixml trialdesk_warnings)
