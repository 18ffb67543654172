#include "masking.h"

#include "traceline.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace voinet_command {

namespace {

constexpr std::size_t kMinSecretLength = 4;

// As they stand in a trace: the end of a header line is shown as an escape.
constexpr std::array<std::string_view, 4> kLineEnds = {"`0x0d", "`0x0a", "\r", "\n"};

constexpr std::array<std::string_view, 3> kSecretHeaders = {
    "authorization:", "updatetoken:", "cookie:"};

char lower(char letter) {
    return static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
}

std::size_t findIgnoringCase(const std::string& text, std::string_view what, std::size_t from) {
    const auto found =
        std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), what.begin(),
                    what.end(), [](char a, char b) { return lower(a) == lower(b); });
    return found == text.end() ? std::string::npos : static_cast<std::size_t>(found - text.begin());
}

/// Length of the line end at `position`; 0 when none stands there.
std::size_t lineEndAt(const std::string& text, std::size_t position) {
    const auto* mark =
        std::find_if(kLineEnds.begin(), kLineEnds.end(), [&text, position](std::string_view each) {
            return text.compare(position, each.size(), each) == 0;
        });
    return mark == kLineEnds.end() ? 0 : mark->size();
}

/// `from` must not be inside an escape.
std::size_t endOfLine(const std::string& text, std::size_t from) {
    static constexpr std::string_view kBackQuote = "``";
    std::size_t at = from;
    while (at < text.size() && lineEndAt(text, at) == 0) {
        // An escaped back-quote begins no other escape: "``0x0d" is a text, not a line end.
        at += text.compare(at, kBackQuote.size(), kBackQuote) == 0 ? kBackQuote.size() : 1;
    }
    return at;
}

/// The parts of a text that are not to be shown. They are collected before any is replaced, since
/// one may be a part of another or overlap it.
class HiddenParts {
  public:
    explicit HiddenParts(const std::string& text) : m_text(text), m_hidden(text.size()) {}

    void Hide(std::size_t from, std::size_t end) {
        std::fill(m_hidden.begin() + static_cast<std::ptrdiff_t>(from),
                  m_hidden.begin() + static_cast<std::ptrdiff_t>(end), true);
    }

    void HideRestOfLine(std::size_t from) { Hide(from, endOfLine(m_text, from)); }

    std::string Masked() const {
        std::string masked;
        for (std::size_t i = 0; i < m_text.size(); ++i) {
            if (!m_hidden[i]) {
                masked += m_text[i];
            } else if (i == 0 || !m_hidden[i - 1]) {
                masked += kMaskText;
            }
        }
        return masked;
    }

    const std::string& Text() const { return m_text; }

  private:
    const std::string& m_text;
    std::vector<bool> m_hidden;
};

void hideHeader(HiddenParts& parts, std::string_view header) {
    const std::string& text = parts.Text();
    for (std::size_t at = findIgnoringCase(text, header, 0); at != std::string::npos;
         at = findIgnoringCase(text, header, at)) {
        at += header.size();
        at = std::min(text.find_first_not_of(' ', at), text.size());
        parts.HideRestOfLine(at);
    }
}

/// "scheme://user:password@host" keeps only the host, and nothing when the text is cut before it
/// tells whether there is one.
void hideUrlCredentials(HiddenParts& parts, bool isCut) {
    static constexpr std::string_view kSeparator = "://";
    const std::string& text = parts.Text();
    for (std::size_t at = text.find(kSeparator); at != std::string::npos;
         at = text.find(kSeparator, at)) {
        at += kSeparator.size();
        // Nothing else ends the host's part: quotes and escapes may belong to a password.
        const std::size_t end = std::min(text.find_first_of("/ ?#\r\n", at), text.size());
        const std::size_t sign = isCut && end == text.size() ? end : text.rfind('@', end);
        if (sign != std::string::npos && sign > at && sign <= end) {
            parts.Hide(at, sign);
        }
    }
}

void hideFtpPasswords(HiddenParts& parts, std::size_t start) {
    static constexpr std::string_view kCommand = "PASS ";
    const std::string& text = parts.Text();
    while (start < text.size()) {
        if (findIgnoringCase(text, kCommand, start) == start) {
            parts.HideRestOfLine(start + kCommand.size());
        }
        const std::size_t end = endOfLine(text, start);
        start = end < text.size() ? end + lineEndAt(text, end) : end;
    }
}

void hideSecret(HiddenParts& parts, const std::string& secret) {
    const std::string& text = parts.Text();
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + 1)) {
        parts.Hide(at, at + secret.size());
    }
}

bool endsLine(const std::string& text) {
    std::size_t at = 0;
    std::size_t length = 0;
    while (at < text.size()) {
        at = endOfLine(text, at);
        length = at < text.size() ? lineEndAt(text, at) : 0;
        at += length;
    }
    return length > 0;
}

}  // namespace

void Masker::AddSecret(const std::string& secret) {
    if (secret.size() < kMinSecretLength) {
        return;
    }
    m_secrets.push_back(secret);
    // A trace shows other characters than letters, digits and signs as escapes.
    m_secrets.push_back(escapeTrace(secret));
}

std::string Masker::Mask(const std::string& module, const std::string& message) {
    HiddenParts parts(message);
    bool isCut = false;
    if (const auto trace = module == "curl" ? parseTraceLine(message) : std::nullopt;
        trace && trace->kind == "snd head") {
        const bool goesOn = m_headCut;
        isCut = m_headCut = !endsLine(trace->escaped);
        if (goesOn) {
            // The begin of this line is in the piece before: it may well be a secret's.
            parts.HideRestOfLine(trace->start);
        }
        hideFtpPasswords(parts, trace->start);
    }
    for (const std::string_view header : kSecretHeaders) {
        hideHeader(parts, header);
    }
    hideUrlCredentials(parts, isCut);
    for (const std::string& secret : m_secrets) {
        hideSecret(parts, secret);
    }
    return parts.Masked();
}

}  // namespace voinet_command
