// The local backend's object store as the app's settings name it, for tests that upload.
#pragma once

#include "backend/backend_client.h"
#include "src/core/services/deployment_settings.h"

namespace tl::backend::test {

inline ObjectStoreSettings localObjectStore(const Env& env)
{
    ObjectStoreSettings s;
    s.endpoint = QUrl(env.url);
    s.publicBase = env.url + QStringLiteral("/teamlume-files");
    s.region = env.s3Region;
    s.accessKeyId = env.s3AccessKey;
    s.signingSecret = "AWS4" + env.s3SecretKey;
    return s;
}

} // namespace tl::backend::test
