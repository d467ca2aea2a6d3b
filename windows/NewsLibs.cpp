// Filling the table of libcurl and Gumbo entry points (see NewsLibs.h).
#define VEXA_NEWS_LIBS_FILLING
#include "NewsLibs.h"

#ifndef VEXA_NEWS_LIBS_LINKED
#include <QLibrary>
#include <QString>
#include <type_traits>
#endif

namespace vexa_news {

namespace {

#ifdef VEXA_NEWS_LIBS_LINKED

// Linked the usual way: on Windows the install step copies beside the program the DLLs it
// imports, and a library opened by name would be missed there.
NewsLibs* Resolve() {
  static NewsLibs libs;
#define VEXA_NEWS_TAKE(name) libs.name = &::name;
  VEXA_CURL_ENTRIES(VEXA_NEWS_TAKE)
  VEXA_GUMBO_ENTRIES(VEXA_NEWS_TAKE)
#undef VEXA_NEWS_TAKE
  return &libs;
}

#else

// By the names the packages install: the loader looks in the system's library paths (and an
// absolute RUNPATH), never in the current directory.
NewsLibs* Resolve() {
  // Never unloaded: curl keeps global state from curl_global_init() until the process ends.
  static QLibrary curl(QStringLiteral("libcurl.so.4"));
  static QLibrary gumbo(QStringLiteral("libgumbo.so.1"));
  // Both or neither: a news client that could fetch a page it cannot show is of no use.
  if (!curl.load() || !gumbo.load()) return nullptr;
  static NewsLibs libs;
  bool complete = true;
  auto take = [&complete](QLibrary& library, auto& pointer, const char* name) {
    pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)> >(library.resolve(name));
    if (pointer == nullptr) complete = false;
  };
#define VEXA_NEWS_RESOLVE_CURL(name) take(curl, libs.name, #name);
#define VEXA_NEWS_RESOLVE_GUMBO(name) take(gumbo, libs.name, #name);
  VEXA_CURL_ENTRIES(VEXA_NEWS_RESOLVE_CURL)
  VEXA_GUMBO_ENTRIES(VEXA_NEWS_RESOLVE_GUMBO)
#undef VEXA_NEWS_RESOLVE_CURL
#undef VEXA_NEWS_RESOLVE_GUMBO
  return complete ? &libs : nullptr;
}

#endif

}  // namespace

const NewsLibs* LoadNewsLibs() {
  // A static's initialisation runs once, and a second thread waits for it: the worker that
  // rewrites a page may be the first caller where no view started a load (the tests, the fuzzer).
  static NewsLibs* const libs = Resolve();
  return libs;
}

const NewsLibs& News() { return *LoadNewsLibs(); }

}  // namespace vexa_news
