# Shared build helpers. Each runtime module, game library, test and benchmark folder declares
# itself with one of these functions so that warnings, include paths and linking stay uniform.

find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(fmt REQUIRED CONFIG)
find_package(glm REQUIRED CONFIG)
find_package(nlohmann_json REQUIRED CONFIG)

add_library(ardentfall_warnings INTERFACE)
target_compile_options(ardentfall_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Werror -Wno-missing-field-initializers)

# Sanitizers for the asan preset; set through ARDENTFALL_SANITIZE=ON.
option(ARDENTFALL_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(ARDENTFALL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

set_property(GLOBAL PROPERTY ARDENTFALL_RUNTIME_MODULES "")

# ardentfall_module(NAME [DEPS ...] [PRIVATE_DEPS ...]): a runtime module built from every .cpp in
# the calling folder. Its target is rt_NAME, aliased rt::NAME. Modules are object libraries:
# components and subsystems register themselves from static initialisers, and object libraries
# keep every one of them in the programs that link the module.
function(ardentfall_module name)
  cmake_parse_arguments(M "" "" "DEPS;PRIVATE_DEPS;SOURCES" ${ARGN})
  if(NOT M_SOURCES)
    file(GLOB M_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_library(rt_${name} OBJECT ${M_SOURCES})
  add_library(rt::${name} ALIAS rt_${name})
  target_include_directories(rt_${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(rt_${name} PUBLIC ${M_DEPS} PRIVATE ${M_PRIVATE_DEPS} ardentfall_warnings)
  set_property(GLOBAL APPEND PROPERTY ARDENTFALL_RUNTIME_MODULES rt_${name})
endfunction()

# ardentfall_link_all(TARGET): links the whole runtime and the game. Each object library must be
# linked directly, and once, for its objects to land in the program.
function(ardentfall_link_all target)
  get_property(mods GLOBAL PROPERTY ARDENTFALL_RUNTIME_MODULES)
  target_link_libraries(${target} PRIVATE ardentfall_game ${mods} ardentfall_warnings)
endfunction()

# ardentfall_test(NAME [SOURCES ...] [LIBS ...]): one GoogleTest program from every *_test.cpp in
# the calling folder (or the given sources), linked with the whole game and runtime.
function(ardentfall_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT T_SOURCES)
    file(GLOB T_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  ardentfall_link_all(${name})
  target_link_libraries(${name} PRIVATE ardentfall_testing GTest::gtest_main GTest::gmock ${T_LIBS})
  # The optimised build tests the runtime and the game at full optimisation; the test files
  # themselves are compiled at -O1, which halves their share of that build (CI builds it on two
  # cores after the debug one).
  target_compile_options(${name} PRIVATE $<$<CONFIG:Release>:-O1>)
  if(ARDENTFALL_SANITIZE)
    # Each test runs through the launcher, which gives it a second run only when the leak checker
    # itself crashed at exit; read before discovery, which copies it into every test.
    set_target_properties(${name} PROPERTIES
      CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/sanitizer_test_launcher.sh)
  endif()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    PROPERTIES ENVIRONMENT "ARDENTFALL_CONTENT_DIR=${PROJECT_SOURCE_DIR}/content;ALSOFT_DRIVERS=null"
    DISCOVERY_TIMEOUT 60)
endfunction()

# ardentfall_bench(NAME [SOURCES ...]): one Google Benchmark program.
function(ardentfall_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  ardentfall_link_all(${name})
  target_link_libraries(${name} PRIVATE benchmark::benchmark_main ${B_LIBS})
endfunction()

# Adds every sub-folder of the calling folder that has a CMakeLists.txt.
function(ardentfall_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
