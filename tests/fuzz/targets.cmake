# The fuzz targets; included by tests/fuzz/CMakeLists.txt or, when the top
# CMakeLists does not add that folder, by tests/fuzz/defer.cmake.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(FATAL_ERROR "The fuzz targets need clang (configure with CMAKE_CXX_COMPILER=clang++)")
endif()
set_property(GLOBAL PROPERTY KZR_FUZZ_ADDED TRUE)
set(kzr_fuzz_dir ${CMAKE_SOURCE_DIR}/tests/fuzz)

# Coverage for the libraries under test.
foreach(lib kzr_platform kzr_bclib kzr_kxlib kzr_io kzr_core)
  if(TARGET ${lib})
    target_compile_options(${lib} PRIVATE -fsanitize=fuzzer-no-link)
  endif()
endforeach()

foreach(name jvs_frame backup_image)
  add_executable(fuzz_${name} ${kzr_fuzz_dir}/fuzz_${name}.cpp)
  target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(fuzz_${name} PRIVATE kzr_fixtures kzr_all)
  set_target_properties(fuzz_${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzbin)
endforeach()

# Writes the seed corpora from the fixture builders.
add_executable(fuzz_seeds ${kzr_fuzz_dir}/fuzz_seeds.cpp)
target_link_options(fuzz_seeds PRIVATE -fsanitize=fuzzer-no-link)
target_link_libraries(fuzz_seeds PRIVATE kzr_fixtures kzr_all)
set_target_properties(fuzz_seeds PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzzbin)
