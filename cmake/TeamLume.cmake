# Shared helpers for every CMakeLists.txt of the project.

add_library(tl_warnings INTERFACE)
target_compile_options(tl_warnings INTERFACE -Wall -Wextra -Wno-missing-field-initializers)
if(TEAMLUME_WERROR)
  target_compile_options(tl_warnings INTERFACE -Werror)
endif()
if(TEAMLUME_SANITIZE)
  target_compile_options(tl_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(tl_warnings INTERFACE -fsanitize=address,undefined)
endif()

# tl_subdirectory(dir): adds one of the project's own folders. A missing folder stops the
# configure step with its name, so a library can never drop out of the build unnoticed.
function(tl_subdirectory dir)
  if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    file(RELATIVE_PATH where ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    message(FATAL_ERROR "TeamLume: the folder '${where}' (or its CMakeLists.txt) is missing, but "
      "${CMAKE_CURRENT_LIST_FILE} lists it. Restore it, or remove it from that list and from "
      "everything that links its library.")
  endif()
  add_subdirectory(${dir})
endfunction()

# tl_add_library(name [STATIC|SHARED] SOURCES ... LIBS ...): a project library with warnings on.
function(tl_add_library name)
  cmake_parse_arguments(ARG "SHARED" "" "SOURCES;LIBS;PUBLIC_LIBS" ${ARGN})
  if(ARG_SHARED)
    add_library(${name} SHARED ${ARG_SOURCES})
  else()
    add_library(${name} STATIC ${ARG_SOURCES})
  endif()
  target_link_libraries(${name} PRIVATE tl_warnings ${ARG_LIBS} PUBLIC ${ARG_PUBLIC_LIBS})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(TEAMLUME_UNITY)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${TEAMLUME_UNITY_BATCH})
  endif()
endfunction()

# tl_add_test(name SOURCES ... LIBS ... [LABELS ...] [FIXTURES ...] [TIMEOUT s] [WRAPPER cmd...]):
# one QtTest executable run by CTest under the offscreen platform; WRAPPER runs it through a
# command (tests/support/with-secret-service for the secure store).
# The helpers many tests share (the local backend's client, the scripted server, the fake
# realtime socket) are compiled once, into tl_test_support: a test that lists one of their
# sources links that library instead of compiling the file again.
set(TL_TEST_SUPPORT_SOURCES
  ${PROJECT_SOURCE_DIR}/tests/backend/backend_client.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/scripted_server.cpp
  ${PROJECT_SOURCE_DIR}/tests/support/fake_realtime.cpp)

function(tl_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS;FIXTURES;ENVIRONMENT;WRAPPER" ${ARGN})
  set(sources)
  set(uses_support OFF)
  foreach(src IN LISTS ARG_SOURCES)
    get_filename_component(full ${src} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    if(full IN_LIST TL_TEST_SUPPORT_SOURCES)
      set(uses_support ON)
    else()
      list(APPEND sources ${src})
    endif()
  endforeach()
  add_executable(${name} ${sources})
  # Test code is compiled without optimisation: it is most of the project's compile time, and
  # the code under test is built optimised in its libraries.
  target_compile_options(${name} PRIVATE -O0)
  if(uses_support)
    target_link_libraries(${name} PRIVATE tl_test_support)
  endif()
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE tl_warnings Qt6::Test ${ARG_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${name} COMMAND ${ARG_WRAPPER} $<TARGET_FILE:${name}>)
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${ARG_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_LOGGING_TO_CONSOLE=1;TEAMLUME_SOURCE_DIR=${PROJECT_SOURCE_DIR};TEAMLUME_BUILD_DIR=${CMAKE_BINARY_DIR};${ARG_ENVIRONMENT}")
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
  if(ARG_FIXTURES)
    set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
endfunction()
