# The INI engine (pure) and the INI class on real files in temporary folders.
add_executable(test_IniText test_IniText.cpp)
target_link_libraries(test_IniText PRIVATE kestrava_platform_core GTest::gtest_main)
gtest_discover_tests(test_IniText TEST_PREFIX "platform.")

add_executable(test_TIniFile test_TIniFile.cpp)
target_link_libraries(test_TIniFile PRIVATE kestrava_platform_core GTest::gtest_main)
gtest_discover_tests(test_TIniFile TEST_PREFIX "platform.")

# The INI engine's benchmark (bench/README.md), built with the tests it stands beside.
add_executable(bench-ini-engine ${CMAKE_SOURCE_DIR}/bench/ini_engine.cpp)
target_link_libraries(bench-ini-engine PRIVATE kestrava_platform_core)
