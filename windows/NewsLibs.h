// libcurl and Gumbo, opened when the news view starts its first load instead of at exec.
//
// Linked the usual way, the two libraries and everything libcurl brings (TLS, Kerberos, LDAP,
// ssh, nghttp2, psl, idn2 and their helpers: 27 libraries beyond a bare Qt window) are mapped
// and relocated before main() runs, for a first frame that shows no news. The news window is
// only made after that frame; opened here, the libraries cost their time there.
//
// NewsHttp.cpp and NewsPage.cpp include this after the libraries' own headers and so call
// through the table with the usual names; nothing else should include it.
#pragma once

#include <curl/curl.h>
#include <gumbo.h>

// Every entry point the news client and the page's rewriting use, as X(name).
#define VEXA_CURL_ENTRIES(X)  \
  X(curl_easy_cleanup)        \
  X(curl_easy_getinfo)        \
  X(curl_easy_init)           \
  X(curl_easy_setopt)         \
  X(curl_global_init)         \
  X(curl_multi_add_handle)    \
  X(curl_multi_cleanup)       \
  X(curl_multi_info_read)     \
  X(curl_multi_init)          \
  X(curl_multi_remove_handle) \
  X(curl_multi_setopt)        \
  X(curl_multi_socket_action) \
  X(curl_slist_append)        \
  X(curl_slist_free_all)
// kGumboDefaultOptions is data, not a function: its entry holds its address all the same.
#define VEXA_GUMBO_ENTRIES(X) \
  X(gumbo_destroy_output)     \
  X(gumbo_get_attribute)      \
  X(gumbo_parse_with_options) \
  X(kGumboDefaultOptions)

namespace vexa_news {

struct NewsLibs {
// A member declaration: the name cannot stand in parentheses.
// NOLINTNEXTLINE(bugprone-macro-parentheses)
#define VEXA_NEWS_POINTER(name) decltype(&::name) name = nullptr;
  VEXA_CURL_ENTRIES(VEXA_NEWS_POINTER)
  VEXA_GUMBO_ENTRIES(VEXA_NEWS_POINTER)
#undef VEXA_NEWS_POINTER
};

// Opens both libraries on the first call and resolves every entry point; the view makes that
// call on the UI thread when it starts a load, so the page's rewriting beside it only reads the
// table. Null, then and on every later call, when a library or an entry point is missing: the
// news then fails to load as it does without a network. The libraries stay loaded.
const NewsLibs* LoadNewsLibs();
// The table once LoadNewsLibs() succeeded: the callers call it only past that point.
const NewsLibs& News();

}  // namespace vexa_news

// The usual names, through the table (left out where the table itself is filled).
//
// In C++ curl.h never uses its GCC type checker (it does so for C only); it defines
// curl_easy_setopt, curl_easy_getinfo and curl_multi_setopt as macros that expand to the same
// call, to insist on three arguments. They are undefined here and replaced like every other
// name, rather than turning the checks off with CURL_DISABLE_TYPECHECK: the call through the
// table takes the same (variadic) arguments, and no build flag has to agree with this file.
#ifndef VEXA_NEWS_LIBS_FILLING
#undef curl_easy_getinfo
#undef curl_easy_setopt
#undef curl_multi_setopt
#define curl_easy_cleanup (::vexa_news::News().curl_easy_cleanup)
#define curl_easy_getinfo (::vexa_news::News().curl_easy_getinfo)
#define curl_easy_init (::vexa_news::News().curl_easy_init)
#define curl_easy_setopt (::vexa_news::News().curl_easy_setopt)
#define curl_global_init (::vexa_news::News().curl_global_init)
#define curl_multi_add_handle (::vexa_news::News().curl_multi_add_handle)
#define curl_multi_cleanup (::vexa_news::News().curl_multi_cleanup)
#define curl_multi_info_read (::vexa_news::News().curl_multi_info_read)
#define curl_multi_init (::vexa_news::News().curl_multi_init)
#define curl_multi_remove_handle (::vexa_news::News().curl_multi_remove_handle)
#define curl_multi_setopt (::vexa_news::News().curl_multi_setopt)
#define curl_multi_socket_action (::vexa_news::News().curl_multi_socket_action)
#define curl_slist_append (::vexa_news::News().curl_slist_append)
#define curl_slist_free_all (::vexa_news::News().curl_slist_free_all)
#define gumbo_destroy_output (::vexa_news::News().gumbo_destroy_output)
#define gumbo_get_attribute (::vexa_news::News().gumbo_get_attribute)
#define gumbo_parse_with_options (::vexa_news::News().gumbo_parse_with_options)
#define kGumboDefaultOptions (*::vexa_news::News().kGumboDefaultOptions)
#endif
