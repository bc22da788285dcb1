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
#
# The QM_*_IMAGE_X86/X64 settings name the component images to ship instead
# of the stand-ins. A release build (QM_RELEASE, the release-win64 and
# release-win32 presets) needs all six and a public key other than the
# repository's test key, and checks the packed installer with
# `overlay-pack verify` before it puts it in place: an image the installer
# would not accept as current (machine, version, OS version, build type, the
# synchronization driver's signature with the embedded key) fails the build.

set(QM_HOST_BUILD_DIR "${CMAKE_SOURCE_DIR}/build/host" CACHE PATH
    "Host build folder that makes the stand-in images and the packing tools")

set(_qm_payload_machines x86 x64)

# The setting of each image, in QM_STANDIN_IMAGES order.
set(_qm_image_settings SERVICE SYNC_DRIVER ENV_DRIVER)
set(_qm_image_descriptions "auto-removal service program" "synchronization driver" "environment driver")
foreach(arch ${_qm_payload_machines})
  string(TOUPPER ${arch} _qm_arch)
  foreach(index RANGE 2)
    list(GET _qm_image_settings ${index} setting)
    list(GET _qm_image_descriptions ${index} description)
    list(GET QM_STANDIN_IMAGES ${index} image)
    set(QM_${setting}_IMAGE_${_qm_arch} "" CACHE FILEPATH
        "${arch} ${description} ${image} to ship (empty: the stand-in)")
  endforeach()
endforeach()

set(_qm_test_key "${CMAKE_SOURCE_DIR}/keys/test/test-only-public.key")

# The modulus of an image-sign key file, lower case without leading zeros.
function(_qm_key_modulus file out)
  file(STRINGS "${file}" lines REGEX "^[0-9a-fA-F]+$")
  list(GET lines 0 modulus)
  string(TOLOWER "${modulus}" modulus)
  string(REGEX REPLACE "^0+" "" modulus "${modulus}")
  set(${out} "${modulus}" PARENT_SCOPE)
endfunction()

# Every refusal is reported (SEND_ERROR), so that one configure run names all of them.
if(QM_RELEASE)
  set(_qm_missing "")
  foreach(arch ${_qm_payload_machines})
    string(TOUPPER ${arch} _qm_arch)
    foreach(setting ${_qm_image_settings})
      set(variable QM_${setting}_IMAGE_${_qm_arch})
      if("${${variable}}" STREQUAL "")
        list(APPEND _qm_missing ${variable})
      elseif(NOT EXISTS "${${variable}}" OR IS_DIRECTORY "${${variable}}")
        message(SEND_ERROR "Release build: ${variable} names ${${variable}}, which is not a file.")
      endif()
    endforeach()
  endforeach()
  if(_qm_missing)
    list(JOIN _qm_missing ", " _qm_missing_text)
    message(SEND_ERROR
      "Release build: no component image given for ${_qm_missing_text}. A release ships your "
      "images, never the stand-ins: pass all six, e.g. "
      "-DQM_SYNC_DRIVER_IMAGE_X64=/path/to/x64/tg5ohrxe.sys (see README.md, \"Shipping\").")
  endif()
  _qm_key_modulus("${QM_IMAGE_SIGNING_PUBLIC_KEY}" _qm_release_modulus)
  _qm_key_modulus("${_qm_test_key}" _qm_test_modulus)
  if(_qm_release_modulus STREQUAL _qm_test_modulus)
    message(SEND_ERROR
      "Release build: QM_IMAGE_SIGNING_PUBLIC_KEY (${QM_IMAGE_SIGNING_PUBLIC_KEY}) is the repository's "
      "test key, whose private half is published and must never sign a shipped image. Pass your own: "
      "-DQM_IMAGE_SIGNING_PUBLIC_KEY=/path/to/public.key")
  endif()
endif()

# Per image: the given file, or the host build's stand-in.
set(_qm_payload_images "")
set(_qm_standins_used OFF)
set(_qm_entries "")
foreach(arch ${_qm_payload_machines})
  string(TOUPPER ${arch} _qm_arch)
  foreach(index RANGE 2)
    list(GET _qm_image_settings ${index} setting)
    list(GET QM_STANDIN_IMAGES ${index} image)
    get_filename_component(name ${image} NAME_WE)
    set(file "${QM_${setting}_IMAGE_${_qm_arch}}")
    if(file STREQUAL "")
      set(file ${QM_HOST_BUILD_DIR}/standins/${arch}/${image})
      set(_qm_standins_used ON)
    endif()
    list(APPEND _qm_payload_images ${file})
    # As qm_standin_entries writes them; a comma or backslash in a path is escaped for ENTRY.
    string(REPLACE "\\" "\\\\" escaped "${file}")
    string(REPLACE "," "\\," escaped "${escaped}")
    list(APPEND _qm_entries
         "name=${name},platform=${arch},language=0,file=${escaped},zlib,time=${QM_STANDIN_FILE_TIME}")
  endforeach()
endforeach()
set(_qm_overlay_pack ${QM_HOST_BUILD_DIR}/tools/overlay-pack)

# Runs at every build; the host build decides what is out of date. The images
# and the tool are its byproducts, so that the packing below reruns only when
# one of them changed.
if(_qm_standins_used)
  set(_qm_host_targets standin_images overlay-pack)
  set(_qm_host_byproducts ${_qm_overlay_pack})
  foreach(file ${_qm_payload_images})
    if(file MATCHES "^${QM_HOST_BUILD_DIR}/standins/")
      list(APPEND _qm_host_byproducts ${file})
    endif()
  endforeach()
else()
  set(_qm_host_targets overlay-pack)
  set(_qm_host_byproducts ${_qm_overlay_pack})
endif()
add_custom_target(standin_host_build ALL
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${CMAKE_SOURCE_DIR} -DHOST_BUILD_DIR=${QM_HOST_BUILD_DIR}
          "-DTARGETS=${_qm_host_targets}" -P ${CMAKE_CURRENT_SOURCE_DIR}/BuildHostStandins.cmake
  BYPRODUCTS ${_qm_host_byproducts}
  COMMENT "Bringing the packing tools (and stand-in images) of ${QM_HOST_BUILD_DIR} up to date"
  USES_TERMINAL
  VERBATIM)

set_target_properties(qmdrvinst PROPERTIES OUTPUT_NAME qmdrvinst-unpacked)
set(_qm_installer ${CMAKE_BINARY_DIR}/app/qmdrvinst.exe)
# The packed file is a byproduct of a stamp: CMake would take a dependency on
# app/qmdrvinst.exe for one on the qmdrvinst target itself.
set(_qm_stamp ${CMAKE_CURRENT_BINARY_DIR}/qmdrvinst-packed.stamp)
if(QM_RELEASE)
  # Packed beside its place and moved there only once the check passed, so
  # that no installer the check refused is left where a release takes it from.
  set(_qm_unchecked ${CMAKE_BINARY_DIR}/app/qmdrvinst-unchecked.exe)
  add_custom_command(
    OUTPUT ${_qm_stamp}
    BYPRODUCTS ${_qm_installer} ${_qm_unchecked}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${_qm_installer}
    COMMAND ${_qm_overlay_pack} append --pe $<TARGET_FILE:qmdrvinst> --out ${_qm_unchecked} ${_qm_entries}
    COMMAND ${_qm_overlay_pack} verify ${_qm_unchecked} --pubkey ${QM_IMAGE_SIGNING_PUBLIC_KEY}
    COMMAND ${CMAKE_COMMAND} -E rename ${_qm_unchecked} ${_qm_installer}
    COMMAND ${CMAKE_COMMAND} -E touch ${_qm_stamp}
    DEPENDS qmdrvinst $<TARGET_FILE:qmdrvinst> ${_qm_payload_images} ${_qm_overlay_pack}
            ${QM_IMAGE_SIGNING_PUBLIC_KEY}
    COMMENT "Packing the component images into qmdrvinst.exe and checking them as the installer would"
    VERBATIM)
else()
  add_custom_command(
    OUTPUT ${_qm_stamp}
    BYPRODUCTS ${_qm_installer}
    COMMAND ${_qm_overlay_pack} append --pe $<TARGET_FILE:qmdrvinst> --out ${_qm_installer} ${_qm_entries}
    COMMAND ${CMAKE_COMMAND} -E touch ${_qm_stamp}
    DEPENDS qmdrvinst $<TARGET_FILE:qmdrvinst> ${_qm_payload_images} ${_qm_overlay_pack}
    COMMENT "Packing the component images into qmdrvinst.exe"
    VERBATIM)
endif()
add_custom_target(qmdrvinst_payload ALL DEPENDS ${_qm_stamp})
