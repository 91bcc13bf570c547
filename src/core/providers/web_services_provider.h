#pragma once

// The window's file and web services: the web API, the object store, the download cache and the
// folder archives. Default builders make the real services from the deployment settings; tests
// override the settings or the services in their container.

#include <memory>

#include "platform/state/providers.h"
#include "src/core/services/deployment_settings.h"

namespace tl {

class ApiService;
class S3Service;
class FileDownloadService;
class FolderArchiveService;

extern const state::Provider<WebServiceSettings> webServiceSettingsProvider;
extern const state::Provider<std::shared_ptr<S3Service>> s3ServiceProvider;
// Without a configured web API address, the backend client's own address (the local backend
// serves "/api/" there).
extern const state::Provider<std::shared_ptr<ApiService>> apiServiceProvider;
extern const state::Provider<std::shared_ptr<FileDownloadService>> fileDownloadServiceProvider;
// The window's web API, read once (for callers that do not rebuild with it).
std::shared_ptr<ApiService> readApiService(state::Ref& ref);
extern const state::Provider<std::shared_ptr<FolderArchiveService>> folderArchiveServiceProvider;

} // namespace tl
