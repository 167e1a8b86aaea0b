# The data-protection service on Linux, in each state of the key's store. A process keeps its bus
# connection and its key for its whole run, so every state is a test process of its own; a new
# test suite in test_DataProtection*.cpp needs its line below.
if(WIN32)
    return()
endif()

add_executable(data-protection-probe data_protection_probe.cpp)
target_link_libraries(data-protection-probe PRIVATE kestrava_sealing)

add_executable(test_DataProtection
    test_DataProtection.cpp
    test_DataProtectionKeyring.cpp
    test_DataProtectionKeyFile.cpp
    DataProtectionSupport.cpp
)
target_link_libraries(test_DataProtection PRIVATE
    kestrava_sealing kestrava_credentials kestrava_test_support PkgConfig::SODIUM PkgConfig::LIBSECRET
    GTest::gtest_main)
kestrava_own_headers(test_DataProtection HEADERS DataProtectionSupport.h)
target_compile_definitions(test_DataProtection PRIVATE
    DATA_PROTECTION_PROBE="$<TARGET_FILE:data-protection-probe>")
add_dependencies(test_DataProtection data-protection-probe)

# A session bus that can start nothing: the standard configuration always adds
# /usr/share/dbus-1/services (where gnome-keyring's activation file lives), whatever
# XDG_DATA_DIRS says, so this bus has a configuration of its own without service folders.
set(bus_without_services ${CMAKE_CURRENT_BINARY_DIR}/bus-without-services.conf)
file(WRITE ${bus_without_services} [=[
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=/tmp</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
]=])

# A state's line: add_keyring_test(DataProtection.<state> test_DataProtection FILTER <its suites>
# [ENVIRONMENT <changes>...] [COMMAND <wrapper>...]).

# An unlocked keyring, as in a desktop session, and what happens to it; each state is the suite
# of its name.
add_keyring_test(DataProtection.Sealing test_DataProtection FILTER "Sealing.*:Unsealing.*"
    COMMAND ${KESTRAVA_KEYRING_SESSION})
foreach(state UnlockedKeyring LockedKeyringWithoutKey LockedKeyringWithKey
              KeyringLockedAfterFirstUse StoppedKeyring KeyringWithoutDefaultCollection)
    add_keyring_test(DataProtection.${state} test_DataProtection FILTER "${state}.*"
        COMMAND ${KESTRAVA_KEYRING_SESSION})
endforeach()
# A bus that can start the keyring on demand, in a fresh home without a keyring password.
add_keyring_test(DataProtection.KeyringStartedOnDemand test_DataProtection FILTER "KeyringStartedOnDemand.*"
    ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unset:"
    COMMAND sh -c [=[
        root=$(mktemp -d) || exit 1
        export HOME=$root/home XDG_DATA_HOME=$root/data XDG_CONFIG_HOME=$root/config
        export XDG_CACHE_HOME=$root/cache XDG_RUNTIME_DIR=$root/run
        mkdir -p "$HOME" "$XDG_DATA_HOME" && install -d -m 700 "$XDG_RUNTIME_DIR" || exit 1
        dbus-run-session -- "$@" 2>&1
        status=$?
        # The keyring leaves shortly after its bus.
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            rm -rf "$root" 2>/dev/null && break
            sleep 0.2
        done
        exit $status
    ]=] keyring-on-demand)
# A keyring module of another version, found first: not used, and no key file takes the keyring's
# place.
add_library(kestrava_other_version_keyring MODULE other_version_keyring_module.cpp)
set_target_properties(kestrava_other_version_keyring PROPERTIES
    OUTPUT_NAME kestrava-keyring
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/other-version-keyring)
target_link_libraries(kestrava_other_version_keyring PRIVATE kestrava_keyring_interface)
add_dependencies(test_DataProtection kestrava_other_version_keyring)
add_keyring_test(DataProtection.KeyringModuleOfAnotherVersion test_DataProtection
    FILTER "KeyringModuleOfAnotherVersion.*"
    ENVIRONMENT "LD_LIBRARY_PATH=set:${CMAKE_CURRENT_BINARY_DIR}/other-version-keyring"
    COMMAND ${KESTRAVA_KEYRING_SESSION})
# No Secret Service at all: the key file.
add_keyring_test(DataProtection.NoSessionBus test_DataProtection FILTER "KeyFile.*:NoSessionBus.*"
    ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unset:" "XDG_RUNTIME_DIR=unset:")
add_keyring_test(DataProtection.BusAddressLeadsNowhere test_DataProtection FILTER "KeyFile.*:NoSessionBus.*"
    ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=set:unix:path=/nonexistent/kestrava-test-bus")
add_keyring_test(DataProtection.BusWithoutSecretService test_DataProtection FILTER "KeyFile.*:BusWithoutSecretService.*"
    ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=unset:"
    COMMAND dbus-run-session --config-file=${bus_without_services} --)
