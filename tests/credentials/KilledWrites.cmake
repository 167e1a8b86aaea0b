# Writers of Bilgiler.ini killed at random moments: the file is always the whole old one or the
# whole new one. Once through TIniFile alone, with most kills inside the write, and once through
# the real write-credentials, sealing included, in a private keyring session.
add_executable(write-login-keys write_login_keys.cpp)
target_link_libraries(write-login-keys PRIVATE kestrava_platform_core)

add_test(NAME credentials.KilledWrites
         COMMAND /usr/bin/python3 -B ${CMAKE_CURRENT_SOURCE_DIR}/test_KilledWrites.py -v)
set_tests_properties(credentials.KilledWrites PROPERTIES
    TIMEOUT 120
    ENVIRONMENT "KESTRAVA_WRITER=$<TARGET_FILE:write-login-keys>;KESTRAVA_KILLS=300")

add_test(NAME credentials.KilledSealedWrites
         COMMAND ${CMAKE_SOURCE_DIR}/tests/support/keyring-session
                 /usr/bin/python3 -B ${CMAKE_CURRENT_SOURCE_DIR}/test_KilledWrites.py -v)
set_tests_properties(credentials.KilledSealedWrites PROPERTIES
    TIMEOUT 120
    ENVIRONMENT "KESTRAVA_WRITER=$<TARGET_FILE:write-credentials>;KESTRAVA_WRITER_SEALS=1;KESTRAVA_KILLS=300")
