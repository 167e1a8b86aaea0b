add_executable(test_TChromium test_TChromium.cpp)
target_link_libraries(test_TChromium PRIVATE kestrava_platform_gui kestrava_test_dialogs Qt6::Test)
add_test(NAME platform.TChromium
    COMMAND ${CMAKE_SOURCE_DIR}/tests/support/gui-session --portal-host ${PORTAL_HOST} --
            $<TARGET_FILE:test_TChromium>)
set_tests_properties(platform.TChromium PROPERTIES TIMEOUT 120)

add_executable(test_PageDialogs test_PageDialogs.cpp)
target_link_libraries(test_PageDialogs PRIVATE kestrava_platform_gui GTest::gtest_main)
gtest_discover_tests(test_PageDialogs TEST_PREFIX "platform.")

add_executable(test_RetrySchedule test_RetrySchedule.cpp)
target_link_libraries(test_RetrySchedule PRIVATE kestrava_platform_core GTest::gtest_main)
gtest_discover_tests(test_RetrySchedule TEST_PREFIX "platform.")
