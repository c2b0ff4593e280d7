# One static library per subsystem folder; sources are picked up by glob so
# adding a module is adding a file pair.
#
# The engine links in layers: each library links only the ones below it, so
# an engine file that calls upward fails to link (the engine test binary
# links them all whole). The game's folders call each other both ways and
# link as one group on top of the engine.
set(KZR_ENGINE_LAYERS
  "platform:"
  "core:platform"
  "bclib:core"
  "kxlib:bclib"
  "camera:core"
  "render:camera"
  "sound:render"
  "io:sound,kxlib"
  "chara:render")
set(KZR_GAME_SUBSYSTEMS stage player enemy effect scene mode cabinet debug app)

function(kzr_dir_of name out)
  if(name STREQUAL "platform" OR name STREQUAL "bclib" OR name STREQUAL "kxlib")
    set(${out} ${name} PARENT_SCOPE)
  else()
    set(${out} src/${name} PARENT_SCOPE)
  endif()
endfunction()

function(kzr_add_library name)
  kzr_dir_of(${name} dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  add_library(kzr_${name} STATIC ${srcs})
  target_include_directories(kzr_${name} PUBLIC
    ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(kzr_${name} PUBLIC
    GLUT::GLUT OpenGL::GL OpenGL::GLU OpenGL::GLX ${X11_LIBRARIES} ${X11_Xext_LIB}
    ZLIB::ZLIB Threads::Threads ${CMAKE_DL_LIBS})
endfunction()

function(kzr_subsystem_libraries)
  set(engine)
  foreach(layer ${KZR_ENGINE_LAYERS})
    string(REGEX MATCH "^[a-z]+" name "${layer}")
    string(REGEX REPLACE "^[a-z]+:" "" below "${layer}")
    string(REPLACE "," ";" below "${below}")
    kzr_add_library(${name})
    foreach(b ${below})
      target_link_libraries(kzr_${name} PUBLIC kzr_${b})
    endforeach()
    list(APPEND engine kzr_${name})
  endforeach()
  set(KZR_ENGINE_LIBRARIES ${engine} PARENT_SCOPE)
  set(game)
  foreach(name ${KZR_GAME_SUBSYSTEMS})
    kzr_add_library(${name})
    target_link_libraries(kzr_${name} PUBLIC kzr_io kzr_chara)
    list(APPEND game kzr_${name})
  endforeach()
  string(REPLACE ";" "," game_csv "${game}")
  add_library(kzr_all INTERFACE)
  target_link_libraries(kzr_all INTERFACE "$<LINK_GROUP:RESCAN,${game_csv}>" kzr_io kzr_chara)
endfunction()
