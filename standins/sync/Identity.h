/* The synchronization driver's identity: its names, its device type and the
 * version that both its version resource and its state reply carry. */
#ifndef QM_STANDIN_IDENTITY_H
#define QM_STANDIN_IDENTITY_H

#include "base/SharedNames.h"

#define QM_IMAGE_NAME "tg5ohrxe"
#define QM_IMAGE_NAME_W L"tg5ohrxe"
#define QM_IMAGE_FILE_NAME "tg5ohrxe.sys"
#define QM_IMAGE_DESCRIPTION QM_PRODUCT_NAME " Synchronization Driver (stand-in)"
#define QM_IMAGE_IS_DRIVER 1

#define QM_VERSION_MAJOR 7
/* An older release of the image (built for the update tests) gives its own
 * minor version. */
#ifndef QM_VERSION_MINOR
#define QM_VERSION_MINOR 5
#endif
#define QM_VERSION_BUILD 0
#define QM_VERSION_REVISION 0
/* Release build: no VS_FF_* bit. */
#define QM_FILE_FLAGS 0x0

/* The control device answers CTL_CODE(QM_DEVICE_TYPE, 0x900, ...) with its state. */
/* The image carries a signature record (.lisign2). */
#define QM_SIGNED 1

#define QM_DEVICE_TYPE 0x9201
/* Only safe mode makes this driver refuse an open of its main device. */
#define QM_REFUSES_OLDER_OS 0
#define QM_REFUSES_SECOND_USER 0

#endif
