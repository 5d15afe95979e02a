# giflib is the peer the GIF decoder is measured against (never linked into the product).
find_path(HS_GIFLIB_INCLUDE gif_lib.h REQUIRED)
find_library(HS_GIFLIB gif REQUIRED)
target_include_directories(${name} PRIVATE ${HS_GIFLIB_INCLUDE})
target_link_libraries(${name} PRIVATE ${HS_GIFLIB})
