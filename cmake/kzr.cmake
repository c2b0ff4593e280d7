# One static library per subsystem folder; sources are picked up by glob so
# adding a module is adding a file pair.
set(KZR_SUBSYSTEMS
  platform bclib kxlib
  src/core src/render src/io src/sound src/camera src/stage src/player
  src/enemy src/effect src/scene src/mode src/cabinet src/debug src/app)

function(kzr_subsystem_libraries)
  set(libs)
  foreach(dir ${KZR_SUBSYSTEMS})
    get_filename_component(name ${dir} NAME)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    if(NOT srcs)
      continue()
    endif()
    add_library(kzr_${name} STATIC ${srcs})
    target_include_directories(kzr_${name} PUBLIC
      ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries(kzr_${name} PUBLIC
      GLUT::GLUT OpenGL::GL OpenGL::GLU OpenGL::GLX ${X11_LIBRARIES} ${X11_Xext_LIB}
      ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
    list(APPEND libs kzr_${name})
  endforeach()
  # The subsystems call each other both ways; link them as one group.
  string(REPLACE ";" "," libs_csv "${libs}")
  add_library(kzr_all INTERFACE)
  target_link_libraries(kzr_all INTERFACE "$<LINK_GROUP:RESCAN,${libs_csv}>"
    GLUT::GLUT OpenGL::GL OpenGL::GLU OpenGL::GLX ${X11_LIBRARIES} ${X11_Xext_LIB}
    ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(kzr_all INTERFACE
    ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
endfunction()
