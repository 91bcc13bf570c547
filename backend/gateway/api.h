#pragma once

#include "backend/gateway/http_server.h"

namespace tl::backend {

class Gateway;

HttpResponse handleAuth(Gateway& g, const HttpRequest& req);
HttpResponse handleRest(Gateway& g, const HttpRequest& req);
HttpResponse handleStorage(Gateway& g, const HttpRequest& req);
HttpResponse handleObjectStore(Gateway& g, const HttpRequest& req);
// The object store's signature check on the request head (method, path, headers), or nothing when it holds.
std::optional<HttpResponse> checkObjectStoreHead(const Gateway& g, const HttpRequest& req);
HttpResponse handleFunctions(Gateway& g, const HttpRequest& req);
HttpResponse handleWebApi(Gateway& g, const HttpRequest& req);

// {"code", "message", "details": null, "hint": null}, the REST service's error shape.
QByteArray RestErrorJson(const QByteArray& code, const QString& message);

} // namespace tl::backend
