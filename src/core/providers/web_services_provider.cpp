/*
 * Default builders for the web services; because each provider watches what it uses,
 * apiServiceProvider is rebuilt when the backend client or the settings change.
 */
#include "src/core/providers/web_services_provider.h"

#include "platform/supabase/supabase_client.h"
#include "src/core/providers/backend_access.h"
#include "src/core/services/api_service.h"
#include "src/core/services/file_download_service.h"
#include "src/core/services/folder_archive_service.h"
#include "src/core/services/s3_service.h"

namespace tl {

const state::Provider<WebServiceSettings> webServiceSettingsProvider {[](state::Ref&) {
                                                                          // A function-local static: the settings are loaded
                                                                          // on the first build only, and every later build and
                                                                          // container gets the same copy.
                                                                          static const WebServiceSettings loaded
                                                                              = WebServiceSettings::load();
                                                                          return loaded;
                                                                      },
    state::ProviderOptions {.name = "webServiceSettingsProvider"}};

const state::Provider<std::shared_ptr<S3Service>> s3ServiceProvider {
    [](state::Ref& ref) { return std::make_shared<S3Service>(ref.watch(webServiceSettingsProvider).objectStore); },
    state::ProviderOptions {.name = "s3ServiceProvider"}};

const state::Provider<std::shared_ptr<ApiService>> apiServiceProvider {
    [](state::Ref& ref) {
        supabase::SupabaseClient* client = ref.watch(backendClientProvider);
        QUrl base = ref.watch(webServiceSettingsProvider).webApiBase;
        // A configured address wins; the backend client's URL is used only when that address is
        // empty, and with neither the base stays empty.
        if (base.isEmpty() && client)
            base = client->core()->url;
        return std::make_shared<ApiService>(base, client, ref.watch(s3ServiceProvider));
    },
    state::ProviderOptions {.name = "apiServiceProvider"}};

const state::Provider<std::shared_ptr<FileDownloadService>> fileDownloadServiceProvider {
    [](state::Ref&) { return std::make_shared<FileDownloadService>(); },
    state::ProviderOptions {.name = "fileDownloadServiceProvider"}};

const state::Provider<std::shared_ptr<FolderArchiveService>> folderArchiveServiceProvider {
    [](state::Ref&) { return std::make_shared<FolderArchiveService>(); },
    state::ProviderOptions {.name = "folderArchiveServiceProvider"}};

std::shared_ptr<ApiService> readApiService(state::Ref& ref)
{
    // read, not watch: the caller gets the current instance and is not rebuilt when it changes.
    return ref.read(apiServiceProvider);
}

} // namespace tl
