# The decoder tests reach into the tasks plug-in's image classes, and compare
# with giflib, an independent GIF decoder, where it is installed.
if(TARGET pennant_objs)
  target_link_libraries(${exe} PRIVATE pennant_objs)
endif()
find_path(HS_GIFLIB_INCLUDE gif_lib.h)
find_library(HS_GIFLIB gif)
if(HS_GIFLIB_INCLUDE AND HS_GIFLIB)
  target_include_directories(${exe} PRIVATE ${HS_GIFLIB_INCLUDE})
  target_link_libraries(${exe} PRIVATE ${HS_GIFLIB})
  target_compile_definitions(${exe} PRIVATE HS_HAVE_GIFLIB=1)
endif()
