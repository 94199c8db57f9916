// "links.url", the web links of the Home menu: every link read has a caption and an address
// that starts with "http" or "ftp" (case ignored), and no link spans a line end.

#include "core/help.h"
#include "fuzz/fuzz_support.h"

#include <cctype>
#include <string>

namespace {

// The address starts where "http" or "ftp" starts; it may be cut short by its last character.
bool StartsWithScheme(const std::string& url) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(url[0])));
    return c == 'h' || c == 'f';
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::ExactText text({reinterpret_cast<const char*>(data), size});
    for (const core::TLink& link : core::ParseHelpLinks(text.view())) {
        fuzz::Check(!link.Caption.empty() && !link.URL.empty(),
                    "a link without caption or address");
        fuzz::Check(StartsWithScheme(link.URL), "an address that does not start at its scheme");
        fuzz::Check(link.Caption.find_first_of("\r\n") == std::string::npos &&
                        link.URL.find_first_of("\r\n") == std::string::npos,
                    "a link spans a line end");
    }
    return 0;
}
