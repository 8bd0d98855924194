# The JUCE test binaries, shared by the main build (tests/) and the
# ThreadSanitizer build (hardening/): each builds its support library on the
# code it compiles and then one binary per test folder.

cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH KESTRO_SOURCE_ROOT)
set(KESTRO_TESTS_ROOT ${KESTRO_SOURCE_ROOT}/tests)

# tests/support/*.cpp (but the tests' main) as the static library <target>, on
# top of <code_target>, the library that holds the system's JUCE code.
function(kestro_add_test_support target code_target)
    file(GLOB srcs CONFIGURE_DEPENDS ${KESTRO_TESTS_ROOT}/support/*.cpp)
    list(FILTER srcs EXCLUDE REGEX ".*/JuceTestMain\\.cpp$")
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${KESTRO_TESTS_ROOT})
    target_compile_definitions(${target} PUBLIC
        KESTRO_TEST_DATA_DIR="${KESTRO_TESTS_ROOT}/data"
        KESTRO_SHARED_DATA_DIR="${KESTRO_SOURCE_ROOT}/../shared/data")
    target_link_libraries(${target} PUBLIC ${code_target} GTest::gtest)
    if(NOT WIN32)
        target_link_libraries(${target} PUBLIC X11::X11)
    endif()
endfunction()

# tests/<name>/*.cpp as the binary <name>_tests on <support_target>, each test
# a ctest case. Listing the tests may take up to <discovery_timeout> seconds
# (longer under a sanitizer).
function(kestro_add_juce_tests name support_target discovery_timeout)
    file(GLOB srcs CONFIGURE_DEPENDS ${KESTRO_TESTS_ROOT}/${name}/*.cpp)
    if(NOT srcs)
        return()
    endif()
    add_executable(${name}_tests ${srcs} ${KESTRO_TESTS_ROOT}/support/JuceTestMain.cpp)
    target_link_libraries(${name}_tests PRIVATE ${support_target})
    target_compile_options(${name}_tests PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
    gtest_discover_tests(${name}_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT ${discovery_timeout}
        PROPERTIES ENVIRONMENT "KESTRO_TEST_BINARY=$<TARGET_FILE:${name}_tests>")
endfunction()
