#include "kernel32/MessageFormatter.h"

#include <cstdint>
#include <vector>

#include <winsim/errors.h>

#include "text/Windows1252.h"

namespace winsim {

namespace {

// What a va_list slot holds, so that it is read with the type the caller
// passed: inserts may come out of order or twice, so the whole format is
// parsed before the first value is read.
enum class SlotKind { Unknown, Int32, Int64, WideText, NarrowText };

enum class IntegerSize { Short, Normal, Long64 };

struct InsertSpec {
    unsigned int number = 0;
    bool leftAlign = false;
    bool plusSign = false;
    bool blankSign = false;
    bool alternate = false;
    bool zeroPad = false;
    bool widthStar = false;
    bool precisionStar = false;
    int width = 0;
    int precision = -1;
    IntegerSize size = IntegerSize::Normal;
    bool narrowText = false;  // for s/S/c/C: 8-bit text
    char16_t conversion = u's';
    // Argument positions, assigned once the whole format is known.
    unsigned int widthSlot = 0;
    unsigned int precisionSlot = 0;
    unsigned int valueSlot = 0;
};

struct Piece {
    bool isInsert;
    std::u16string literal;
    InsertSpec insert;
};

bool IsDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

// Parses the text between the exclamation marks of %n!...!.
bool ParseSpec(const std::u16string& text, InsertSpec* spec)
{
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        char16_t unit = text[i];
        if (unit == u'-') spec->leftAlign = true;
        else if (unit == u'+') spec->plusSign = true;
        else if (unit == u' ') spec->blankSign = true;
        else if (unit == u'#') spec->alternate = true;
        else if (unit == u'0') spec->zeroPad = true;
        else break;
    }
    if (i < text.size() && text[i] == u'*') {
        spec->widthStar = true;
        ++i;
    } else {
        for (; i < text.size() && IsDigit(text[i]); ++i) {
            if (spec->width > 100000) return false;
            spec->width = spec->width * 10 + (text[i] - u'0');
        }
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        if (i < text.size() && text[i] == u'*') {
            spec->precisionStar = true;
            ++i;
        } else {
            spec->precision = 0;
            for (; i < text.size() && IsDigit(text[i]); ++i) {
                if (spec->precision > 100000) return false;
                spec->precision = spec->precision * 10 + (text[i] - u'0');
            }
        }
    }
    bool shortSize = false;
    bool longSize = false;
    if (text.compare(i, 3, u"I64") == 0) {
        spec->size = IntegerSize::Long64;
        i += 3;
    } else if (text.compare(i, 3, u"I32") == 0) {
        i += 3;
    } else if (text.compare(i, 2, u"ll") == 0) {
        spec->size = IntegerSize::Long64;
        i += 2;
    } else if (i < text.size() && text[i] == u'h') {
        shortSize = true;
        ++i;
    } else if (i < text.size() && (text[i] == u'l' || text[i] == u'w')) {
        longSize = true;
        ++i;
    }
    if (i + 1 != text.size()) {
        return false;
    }
    spec->conversion = text[i];
    switch (spec->conversion) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
        if (shortSize) spec->size = IntegerSize::Short;
        return true;
    case u's': case u'c':
        // In the wide function s and c are wide; h makes them 8-bit.
        spec->narrowText = shortSize;
        return spec->size == IntegerSize::Normal;
    case u'S': case u'C':
        // ... and S and C are 8-bit unless l or w makes them wide.
        spec->narrowText = !longSize;
        return spec->size == IntegerSize::Normal;
    default:
        return false;
    }
}

bool IsTextConversion(char16_t conversion)
{
    return conversion == u's' || conversion == u'S';
}

SlotKind ValueKind(const InsertSpec& spec)
{
    if (IsTextConversion(spec.conversion)) {
        return spec.narrowText ? SlotKind::NarrowText : SlotKind::WideText;
    }
    return spec.size == IntegerSize::Long64 ? SlotKind::Int64 : SlotKind::Int32;
}

// Parses the whole format into literal text and inserts.
DWORD ParseFormat(const char16_t* format, unsigned int maxWidth, bool ignoreInserts, std::vector<Piece>* pieces)
{
    std::u16string literal;
    auto flushLiteral = [&]() {
        if (!literal.empty()) {
            pieces->push_back(Piece{false, literal, InsertSpec()});
            literal.clear();
        }
    };
    const char16_t* p = format;
    while (*p) {
        if (*p != u'%') {
            if (maxWidth == 0xFF && (*p == u'\r' || *p == u'\n')) {
                // The format's own line breaks give way to blanks; only %n breaks.
                if (p[0] == u'\r' && p[1] == u'\n') ++p;
                literal.push_back(u' ');
            } else {
                literal.push_back(*p);
            }
            ++p;
            continue;
        }
        const char16_t* start = p;
        ++p;
        if (*p == 0) {
            literal.push_back(u'%');
            break;
        }
        if (*p == u'0') {
            break;  // %0 ends the message here
        }
        if (IsDigit(*p)) {
            InsertSpec spec;
            spec.number = static_cast<unsigned int>(*p++ - u'0');
            if (IsDigit(*p)) {
                spec.number = spec.number * 10 + static_cast<unsigned int>(*p++ - u'0');
            }
            if (*p == u'!') {
                const char16_t* end = p + 1;
                while (*end && *end != u'!') ++end;
                if (!*end) {
                    return ERROR_INVALID_PARAMETER;
                }
                if (!ParseSpec(std::u16string(p + 1, end), &spec)) {
                    return ERROR_INVALID_PARAMETER;
                }
                p = end + 1;
            }
            if (ignoreInserts) {
                literal.append(start, p);
            } else {
                flushLiteral();
                pieces->push_back(Piece{true, std::u16string(), spec});
            }
            continue;
        }
        switch (*p) {
        case u'n': literal += u"\r\n"; break;
        case u'r': literal.push_back(u'\r'); break;
        case u't': literal.push_back(u'\t'); break;
        default: literal.push_back(*p); break;  // %% %. %! %<blank> and any other
        }
        ++p;
    }
    flushLiteral();
    return ERROR_SUCCESS;
}

bool Claim(std::vector<SlotKind>* slots, unsigned int slot, SlotKind kind)
{
    if (slots->size() <= slot) {
        slots->resize(slot + 1, SlotKind::Unknown);
    }
    SlotKind& current = (*slots)[slot];
    if (current != SlotKind::Unknown && current != kind) {
        return false;  // one argument read as two different types
    }
    current = kind;
    return true;
}

// Assigns argument positions. With an array, insert n starts at element
// n-1 and its starred width and precision come first. With a va_list the
// documented numbering shifts: each starred insert moves the inserts after
// it one position further.
DWORD AssignSlots(std::vector<Piece>* pieces, bool fromArray, std::vector<SlotKind>* slots)
{
    unsigned int shift = 0;
    for (Piece& piece : *pieces) {
        if (!piece.isInsert) continue;
        InsertSpec& spec = piece.insert;
        unsigned int slot = spec.number - 1 + (fromArray ? 0 : shift);
        if (spec.widthStar) {
            spec.widthSlot = slot++;
            if (!Claim(slots, spec.widthSlot, SlotKind::Int32)) return ERROR_INVALID_PARAMETER;
        }
        if (spec.precisionStar) {
            spec.precisionSlot = slot++;
            if (!Claim(slots, spec.precisionSlot, SlotKind::Int32)) return ERROR_INVALID_PARAMETER;
        }
        spec.valueSlot = slot;
        if (!Claim(slots, spec.valueSlot, ValueKind(spec))) return ERROR_INVALID_PARAMETER;
        if (spec.widthStar || spec.precisionStar) ++shift;
    }
    return ERROR_SUCCESS;
}

union SlotValue {
    std::uint64_t integer;
    const char16_t* wideText;
    const char* narrowText;
};

std::vector<SlotValue> ReadSlots(const std::vector<SlotKind>& slots, const MessageArguments& arguments)
{
    std::vector<SlotValue> values(slots.size());
    if (slots.empty()) {
        return values;
    }
    if (arguments.array) {
        for (std::size_t i = 0; i < slots.size(); ++i) {
            DWORD_PTR raw = arguments.array[i];
            switch (slots[i]) {
            case SlotKind::WideText: values[i].wideText = reinterpret_cast<const char16_t*>(raw); break;
            case SlotKind::NarrowText: values[i].narrowText = reinterpret_cast<const char*>(raw); break;
            case SlotKind::Int32: values[i].integer = static_cast<std::uint32_t>(raw); break;
            default: values[i].integer = raw; break;
            }
        }
        return values;
    }
    va_list list;
    va_copy(list, *arguments.list);
    for (std::size_t i = 0; i < slots.size(); ++i) {
        switch (slots[i]) {
        case SlotKind::WideText: values[i].wideText = va_arg(list, const char16_t*); break;
        case SlotKind::NarrowText: values[i].narrowText = va_arg(list, const char*); break;
        case SlotKind::Int32: values[i].integer = static_cast<std::uint32_t>(va_arg(list, int)); break;
        case SlotKind::Int64: values[i].integer = static_cast<std::uint64_t>(va_arg(list, long long)); break;
        case SlotKind::Unknown:
            // No insert names this argument; step over one pointer-sized slot.
            values[i].integer = reinterpret_cast<std::uintptr_t>(va_arg(list, const void*));
            break;
        }
    }
    va_end(list);
    return values;
}

void Pad(std::u16string* out, const std::u16string& body, int width, bool leftAlign)
{
    std::size_t padding = width > 0 && static_cast<std::size_t>(width) > body.size() ? width - body.size() : 0;
    if (!leftAlign) out->append(padding, u' ');
    out->append(body);
    if (leftAlign) out->append(padding, u' ');
}

void RenderInteger(std::u16string* out, const InsertSpec& spec, std::uint64_t raw, int width, int precision,
                   bool leftAlign)
{
    bool isSigned = spec.conversion == u'd' || spec.conversion == u'i';
    bool negative = false;
    std::uint64_t magnitude;
    if (spec.size == IntegerSize::Long64) {
        magnitude = raw;
        if (isSigned && static_cast<std::int64_t>(raw) < 0) {
            negative = true;
            magnitude = 0 - raw;
        }
    } else if (spec.size == IntegerSize::Short) {
        magnitude = static_cast<std::uint16_t>(raw);
        if (isSigned && static_cast<std::int16_t>(magnitude) < 0) {
            negative = true;
            magnitude = 0x10000 - magnitude;
        }
    } else {
        magnitude = static_cast<std::uint32_t>(raw);
        if (isSigned && static_cast<std::int32_t>(magnitude) < 0) {
            negative = true;
            magnitude = 0x100000000ull - magnitude;
        }
    }
    unsigned int base = 10;
    const char16_t* digitSet = u"0123456789abcdef";
    if (spec.conversion == u'x') base = 16;
    if (spec.conversion == u'X') {
        base = 16;
        digitSet = u"0123456789ABCDEF";
    }
    if (spec.conversion == u'o') base = 8;

    std::u16string digits;
    for (std::uint64_t rest = magnitude; rest != 0; rest /= base) {
        digits.insert(digits.begin(), digitSet[rest % base]);
    }
    // printf rules: precision is the minimum digit count; precision 0 prints
    // nothing for zero.
    int minimumDigits = precision >= 0 ? precision : 1;
    if (digits.size() < static_cast<std::size_t>(minimumDigits)) {
        digits.insert(digits.begin(), minimumDigits - digits.size(), u'0');
    }
    std::u16string prefix;
    if (negative) prefix = u"-";
    else if (isSigned && spec.plusSign) prefix = u"+";
    else if (isSigned && spec.blankSign) prefix = u" ";
    if (spec.alternate && magnitude != 0) {
        if (base == 16) prefix += spec.conversion == u'X' ? u"0X" : u"0x";
        if (base == 8 && digits[0] != u'0') digits.insert(digits.begin(), u'0');
    }
    if (spec.zeroPad && !leftAlign && precision < 0) {
        std::size_t used = prefix.size() + digits.size();
        if (width > 0 && static_cast<std::size_t>(width) > used) {
            digits.insert(digits.begin(), width - used, u'0');
        }
    }
    Pad(out, prefix + digits, width, leftAlign);
}

void RenderInsert(std::u16string* out, const InsertSpec& spec, const std::vector<SlotValue>& values)
{
    int width = spec.width;
    bool leftAlign = spec.leftAlign;
    if (spec.widthStar) {
        width = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[spec.widthSlot].integer));
        if (width < 0) {
            leftAlign = true;
            width = -width;
        }
    }
    int precision = spec.precision;
    if (spec.precisionStar) {
        precision = static_cast<std::int32_t>(static_cast<std::uint32_t>(values[spec.precisionSlot].integer));
        if (precision < 0) precision = -1;
    }
    const SlotValue& value = values[spec.valueSlot];
    switch (spec.conversion) {
    case u's':
    case u'S': {
        std::u16string text;
        if (spec.narrowText) {
            text = value.narrowText ? AnsiToUnits(value.narrowText) : u"(null)";
        } else {
            text = value.wideText ? std::u16string(value.wideText) : u"(null)";
        }
        if (precision >= 0 && text.size() > static_cast<std::size_t>(precision)) {
            text.resize(precision);
        }
        Pad(out, text, width, leftAlign);
        break;
    }
    case u'c':
    case u'C': {
        char16_t unit = spec.narrowText ? Windows1252ToUnit(static_cast<unsigned char>(value.integer))
                                        : static_cast<char16_t>(value.integer);
        Pad(out, std::u16string(1, unit), width, leftAlign);
        break;
    }
    default:
        RenderInteger(out, spec, value.integer, width, precision, leftAlign);
        break;
    }
}

}  // namespace

DWORD FormatMessageText(const char16_t* format, unsigned int maxWidth, bool ignoreInserts,
                        const MessageArguments& arguments, std::u16string* result)
{
    std::vector<Piece> pieces;
    DWORD error = ParseFormat(format, maxWidth, ignoreInserts, &pieces);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    std::vector<SlotKind> slots;
    error = AssignSlots(&pieces, arguments.array != nullptr, &slots);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (!slots.empty() && !arguments.array && !arguments.list) {
        return ERROR_INVALID_PARAMETER;  // inserts, but nothing to insert
    }
    std::vector<SlotValue> values = ReadSlots(slots, arguments);
    result->clear();
    for (const Piece& piece : pieces) {
        if (piece.isInsert) {
            RenderInsert(result, piece.insert, values);
        } else {
            result->append(piece.literal);
        }
    }
    return ERROR_SUCCESS;
}

}  // namespace winsim
