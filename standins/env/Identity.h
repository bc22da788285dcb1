/* The environment driver's identity: its names, its device type and the
 * version that both its version resource and its state reply carry. */
#ifndef QM_STANDIN_IDENTITY_H
#define QM_STANDIN_IDENTITY_H

#include "base/SharedNames.h"

#define QM_IMAGE_NAME "tv8ohrxe"
#define QM_IMAGE_NAME_W L"tv8ohrxe"
#define QM_IMAGE_FILE_NAME "tv8ohrxe.sys"
#define QM_IMAGE_DESCRIPTION QM_PRODUCT_NAME " Environment Driver (stand-in)"
#define QM_IMAGE_IS_DRIVER 1

#define QM_VERSION_MAJOR 3
/* An older release of the image (built for the update tests) gives its own
 * minor version. */
#ifndef QM_VERSION_MINOR
#define QM_VERSION_MINOR 1
#endif
#define QM_VERSION_BUILD 0
#define QM_VERSION_REVISION 0
/* Release build: no VS_FF_* bit. */
#define QM_FILE_FLAGS 0x0

/* The image carries a signature record (.lisign2). */
#define QM_SIGNED 0

#define QM_DEVICE_TYPE 0x9101
/* Its main device refuses opens on a system older than the one it was
 * built for (0xE0000001) and while another holder has it open (0xE0000003). */
#define QM_REFUSES_OLDER_OS 1
#define QM_REFUSES_SECOND_USER 1

#endif
