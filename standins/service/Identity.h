/* The auto-removal service program's identity and version. */
#ifndef QM_STANDIN_IDENTITY_H
#define QM_STANDIN_IDENTITY_H

#include "base/SharedNames.h"

#define QM_IMAGE_NAME "tc4ohrxe"
#define QM_IMAGE_NAME_W L"tc4ohrxe"
#define QM_IMAGE_FILE_NAME "tc4ohrxe.exe"
#define QM_IMAGE_FILE_NAME_W L"tc4ohrxe.exe"
#define QM_IMAGE_DESCRIPTION QM_PRODUCT_NAME " Drivers Auto Removal (stand-in)"
#define QM_IMAGE_IS_DRIVER 0

#define QM_VERSION_MAJOR 2
/* An older release of the image (built for the update tests) gives its own
 * minor version. */
#ifndef QM_VERSION_MINOR
#define QM_VERSION_MINOR 9
#endif
#define QM_VERSION_BUILD 0
#define QM_VERSION_REVISION 0
#define QM_FILE_FLAGS 0x0

/* The drivers it looks after: their service names and device types (whose
 * control devices count the holders attached through them). */
#define QM_SYNC_DRIVER_NAME_W L"tg5ohrxe"
#define QM_SYNC_DEVICE_TYPE 0x9201
#define QM_ENV_DRIVER_NAME_W L"tv8ohrxe"
#define QM_ENV_DEVICE_TYPE 0x9101

#endif
