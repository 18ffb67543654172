#include "masking.h"

#include "traceline.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace voinet_command {

namespace {

constexpr std::size_t minSecretLength = 4;

// As they stand in a trace: the end of a header line is shown as an escape.
constexpr std::array<std::string_view, 4> lineEnds = {"`0x0d", "`0x0a", "\r", "\n"};

constexpr std::array<std::string_view, 3> secretHeaders = {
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

std::size_t endOfLine(const std::string& text, std::size_t from) {
    std::size_t end = text.size();
    for (const std::string_view mark : lineEnds) {
        end = std::min(end, text.find(mark, from));
    }
    return end;
}

/// Masks from `from` to the end of the line there.
void maskRestOfLine(std::string& text, std::size_t from) {
    const std::size_t end = endOfLine(text, from);
    if (end > from) {
        text.replace(from, end - from, maskText);
    }
}

void maskHeader(std::string& text, std::string_view header) {
    for (std::size_t at = findIgnoringCase(text, header, 0); at != std::string::npos;
         at = findIgnoringCase(text, header, at)) {
        at += header.size();
        at = std::min(text.find_first_not_of(' ', at), text.size());
        maskRestOfLine(text, at);
    }
}

/// "scheme://user:password@host" keeps only the host.
void maskUrlCredentials(std::string& text) {
    static constexpr std::string_view separator = "://";
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, at)) {
        at += separator.size();
        const std::size_t end = std::min(text.find_first_of("/ ?#'\"`", at), text.size());
        const std::size_t sign = text.rfind('@', end);
        if (sign != std::string::npos && sign > at && sign < end) {
            text.replace(at, sign - at, maskText);
        }
    }
}

void maskFtpPassword(std::string& text, std::size_t start) {
    static constexpr std::string_view command = "PASS ";
    if (findIgnoringCase(text, command, start) == start) {
        maskRestOfLine(text, start + command.size());
    }
}

bool endsLine(const std::string& text) {
    return std::any_of(lineEnds.begin(), lineEnds.end(), [&text](std::string_view mark) {
        return text.size() >= mark.size() &&
               text.compare(text.size() - mark.size(), mark.size(), mark) == 0;
    });
}

void replaceAll(std::string& text, const std::string& what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.replace(at, what.size(), maskText);
        at += std::string_view(maskText).size();
    }
}

}  // namespace

void Masker::AddSecret(const std::string& secret) {
    if (secret.size() >= minSecretLength) {
        m_secrets.push_back(secret);
    }
}

std::string Masker::Mask(const std::string& module, std::string message) {
    if (module == "curl") {
        message = MaskTrace(std::move(message));
    }
    for (const std::string_view header : secretHeaders) {
        maskHeader(message, header);
    }
    maskUrlCredentials(message);
    for (const std::string& secret : m_secrets) {
        replaceAll(message, secret);
    }
    return message;
}

std::string Masker::MaskTrace(std::string message) {
    const auto trace = parseTraceLine(message);
    if (!trace || trace->kind != "snd head") {
        return message;
    }
    const bool goesOn = m_headCut;
    m_headCut = !endsLine(trace->escaped);
    if (goesOn) {
        // The begin of this line is in the piece before: it may well be a secret's.
        maskRestOfLine(message, trace->start);
    }
    maskFtpPassword(message, trace->start);
    return message;
}

}  // namespace voinet_command
