# Windows builds: the installer gets its payload appended after linking.
#
# The images and the tools that sign and pack them (image-sign, overlay-pack)
# are host programs, so a host build makes them: by default the host preset's
# own folder (build/host), which this step configures when it does not exist
# yet and brings up to date at every build. Point QM_HOST_BUILD_DIR at another
# host build folder to use that one. Two Windows builds must not run at the
# same time while they share a host build folder.
#
# The linked program is app/qmdrvinst-unpacked.exe; app/qmdrvinst.exe is that
# program with the payload. Both installers carry the x86 and the x64 images,
# one payload for every build: the installer picks the native machine's
# entries (a 32-bit installer on 64-bit Windows installs the x64 drivers).

set(QM_HOST_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/host" CACHE PATH
    "Host build folder that makes the stand-in images and the packing tools")

set(_qm_payload_machines x86 x64)

set(_qm_host_images "")
foreach(arch ${_qm_payload_machines})
  foreach(image ${QM_STANDIN_IMAGES})
    list(APPEND _qm_host_images ${QM_HOST_BUILD_DIR}/standins/${arch}/${image})
  endforeach()
endforeach()
set(_qm_overlay_pack ${QM_HOST_BUILD_DIR}/tools/overlay-pack)

# Runs at every build; the host build decides what is out of date. The images
# and the tool are its byproducts, so that the packing below reruns only when
# one of them changed.
add_custom_target(standin_host_build ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DHOST_BUILD_DIR=${QM_HOST_BUILD_DIR}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/BuildHostStandins.cmake
  BYPRODUCTS ${_qm_host_images} ${_qm_overlay_pack}
  COMMENT "Bringing the stand-in images and packing tools of ${QM_HOST_BUILD_DIR} up to date"
  USES_TERMINAL
  VERBATIM)

# The same entries as the host build's, from the host build's images.
qm_standin_entries(_qm_entries ${QM_HOST_BUILD_DIR}/standins ${_qm_payload_machines})

set_target_properties(qmdrvinst PROPERTIES OUTPUT_NAME qmdrvinst-unpacked)
set(_qm_installer ${CMAKE_BINARY_DIR}/app/qmdrvinst.exe)
# The packed file is a byproduct of a stamp: CMake would take a dependency on
# app/qmdrvinst.exe for one on the qmdrvinst target itself.
set(_qm_stamp ${CMAKE_CURRENT_BINARY_DIR}/qmdrvinst-packed.stamp)
add_custom_command(
  OUTPUT ${_qm_stamp}
  BYPRODUCTS ${_qm_installer}
  COMMAND ${_qm_overlay_pack} append --pe $<TARGET_FILE:qmdrvinst> --out ${_qm_installer} ${_qm_entries}
  COMMAND ${CMAKE_COMMAND} -E touch ${_qm_stamp}
  DEPENDS qmdrvinst $<TARGET_FILE:qmdrvinst> ${_qm_host_images} ${_qm_overlay_pack}
  COMMENT "Packing the stand-in images into qmdrvinst.exe"
  VERBATIM)
add_custom_target(qmdrvinst_payload ALL DEPENDS ${_qm_stamp})
