# image-sign: signs PE images with the installer's signature scheme and checks
# them. Included from tools/CMakeLists.txt (not a subdirectory) so that the
# binary is tools/image-sign without clashing with a build folder of that name.
add_library(imagesigner STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ImagePreparer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ImageSigner.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Sha512Digest.cpp
)
target_include_directories(imagesigner PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(imagesigner PUBLIC qmcore)

add_executable(image-sign ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(image-sign PRIVATE imagesigner)
set_target_properties(image-sign PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
