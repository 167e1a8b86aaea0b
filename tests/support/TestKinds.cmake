# One function for each kind of test. A test is named after the folder it is registered in
# (tests/inifile: "inifile.…") and labelled with its kind, so that a script selects by label:
#   unit     test cases of a GoogleTest program, each a test of its own
#   keyring  a test program run once per state of the key's store (one process: one bus, one key)
#   gui      needs the real engine and a display (window tests, end-to-end tests)
#   e2e      the real program end to end
#   fixture  the test harness checking itself
# Tests of one subject that fit no kind (killed writers, packaging) are Python scripts,
# add_script_test with a label of their own.

set(KESTRAVA_GUI_SESSION ${CMAKE_CURRENT_LIST_DIR}/gui-session)
set(KESTRAVA_KEYRING_SESSION ${CMAKE_CURRENT_LIST_DIR}/keyring-session)
set(KESTRAVA_RUN_COPIED ${CMAKE_CURRENT_LIST_DIR}/run-copied)

function(kestrava_test_prefix out)
    get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
    set(${out} ${folder} PARENT_SCOPE)
endfunction()

# add_unit_test(<name> [SOURCES <file>...] [OWN_MAIN] [IN_KEYRING_SESSION [TIMEOUT <seconds>]]
#               <library>...)
# Builds test_<name> from test_<name>.cpp (or SOURCES) with GoogleTest's main (OWN_MAIN: one of
# the sources has its own) and registers each of its cases. IN_KEYRING_SESSION: cases that seal
# with the real Secret Service; the program runs as one keyring test, <folder>.<name>, in a
# private keyring session.
function(add_unit_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN;IN_KEYRING_SESSION" "TIMEOUT" "SOURCES")
    if(NOT arg_SOURCES)
        set(arg_SOURCES test_${name}.cpp)
    endif()
    add_executable(test_${name} ${arg_SOURCES})
    target_link_libraries(test_${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} GTest::gtest)
    if(NOT arg_OWN_MAIN)
        target_link_libraries(test_${name} PRIVATE GTest::gtest_main)
    endif()
    if(arg_IN_KEYRING_SESSION)
        set(timeout)
        if(arg_TIMEOUT)
            set(timeout TIMEOUT ${arg_TIMEOUT})
        endif()
        add_keyring_test(${name} test_${name} COMMAND ${KESTRAVA_KEYRING_SESSION} ${timeout})
        return()
    endif()
    kestrava_test_prefix(prefix)
    gtest_discover_tests(test_${name} TEST_PREFIX "${prefix}." PROPERTIES LABELS unit)
endfunction()

# add_keyring_test(<name> <test program> [FILTER <gtest filter>] [ENVIRONMENT <change>...]
#                  [COMMAND <wrapper>...] [TIMEOUT <seconds>])
# Runs an already built GoogleTest program once, as one test, inside COMMAND (e.g.
# ${KESTRAVA_KEYRING_SESSION}), without a display: nothing can prompt or start a bus through X11.
# ENVIRONMENT takes ENVIRONMENT_MODIFICATION's forms ("NAME=unset:", "NAME=set:value").
function(add_keyring_test name program)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "FILTER;TIMEOUT" "ENVIRONMENT;COMMAND")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 60)
    endif()
    kestrava_test_prefix(prefix)
    set(filter)
    if(arg_FILTER)
        set(filter --gtest_filter=${arg_FILTER})
    endif()
    add_test(NAME ${prefix}.${name} COMMAND ${arg_COMMAND} $<TARGET_FILE:${program}> ${filter})
    set(environment "DISPLAY=unset:" "WAYLAND_DISPLAY=unset:" ${arg_ENVIRONMENT})
    set_tests_properties(${prefix}.${name} PROPERTIES
        TIMEOUT ${arg_TIMEOUT} LABELS keyring ENVIRONMENT_MODIFICATION "${environment}")
endfunction()

# add_window_test(<name> [SESSION <gui-session option>...] [COPIED] <library>...)
# Builds the Qt Test program test_<name> from test_<name>.cpp and runs it on a private display
# (tests/support/gui-session with the SESSION options); COPIED runs a copy of it from a fresh
# folder, so that Bilgiler.ini beside it is a real file of its own.
function(add_window_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "COPIED" "" "SESSION")
    add_executable(test_${name} test_${name}.cpp)
    target_link_libraries(test_${name} PRIVATE ${arg_UNPARSED_ARGUMENTS} Qt6::Test)
    set(copied)
    if(arg_COPIED)
        set(copied ${KESTRAVA_RUN_COPIED})
    endif()
    kestrava_test_prefix(prefix)
    add_test(NAME ${prefix}.${name}
        COMMAND ${KESTRAVA_GUI_SESSION} ${arg_SESSION} -- ${copied} $<TARGET_FILE:test_${name}>)
    set_tests_properties(${prefix}.${name} PROPERTIES TIMEOUT 120 LABELS gui)
endfunction()

# add_script_test(<name> <script> [ARGS <arg>...] [COMMAND <wrapper>...]
#                 [ENVIRONMENT <NAME=value>...] [TIMEOUT <seconds>] LABELS <label>...)
# Runs a Python test script from this folder.
function(add_script_test name script)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "TIMEOUT" "ARGS;COMMAND;ENVIRONMENT;LABELS")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 120)
    endif()
    kestrava_test_prefix(prefix)
    add_test(NAME ${prefix}.${name}
        COMMAND ${arg_COMMAND} /usr/bin/python3 -B ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${arg_ARGS})
    set_tests_properties(${prefix}.${name} PROPERTIES
        TIMEOUT ${arg_TIMEOUT} LABELS "${arg_LABELS}" ENVIRONMENT "${arg_ENVIRONMENT}")
endfunction()

# add_e2e_test(<name>): test_<name>.py runs the real program in the real engine, under Xvfb with
# openbox, against the portal double, with a real keyring.
function(add_e2e_test name)
    add_script_test(${name} test_${name}.py ARGS -v
        COMMAND ${KESTRAVA_KEYRING_SESSION}
        ENVIRONMENT KESTRAVA_PROGRAM=$<TARGET_FILE:kestrava-tahsilat>
                    KESTRAVA_WRITE_CREDENTIALS=$<TARGET_FILE:write-credentials>
                    KESTRAVA_PORTAL_HOST=${PORTAL_HOST}
        TIMEOUT 300 LABELS e2e gui)
endfunction()
