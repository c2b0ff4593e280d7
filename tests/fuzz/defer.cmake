# Included with CMAKE_PROJECT_INCLUDE by scripts/fuzz.sh: defines the fuzz
# targets at the end of the top directory when the top CMakeLists does not
# add tests/fuzz itself.
function(kzr_fuzz_add)
  get_property(done GLOBAL PROPERTY KZR_FUZZ_ADDED)
  if(KZR_FUZZ AND NOT done)
    include(${CMAKE_SOURCE_DIR}/tests/fuzz/targets.cmake)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kzr_fuzz_add)
