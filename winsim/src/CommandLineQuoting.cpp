#include <winsim/CommandLineQuoting.h>

namespace winsim {

std::u16string QuoteArgument(const std::u16string& argument)
{
    if (!argument.empty() && argument.find_first_of(u" \t\"") == std::u16string::npos) {
        return argument;
    }
    // Inside quotes, backslashes are literal unless a quote follows them:
    // then 2n backslashes give n and the quote ends the argument, 2n+1 give
    // n and a literal quote. So double every run that a quote (embedded or
    // the closing one) follows, and escape embedded quotes.
    std::u16string quoted(1, u'"');
    std::size_t backslashes = 0;
    for (char16_t unit : argument) {
        if (unit == u'\\') {
            ++backslashes;
            continue;
        }
        if (unit == u'"') {
            quoted.append(backslashes * 2 + 1, u'\\');
        } else {
            quoted.append(backslashes, u'\\');
        }
        backslashes = 0;
        quoted.push_back(unit);
    }
    quoted.append(backslashes * 2, u'\\');
    quoted.push_back(u'"');
    return quoted;
}

std::u16string BuildCommandLine(const std::u16string& program, const std::vector<std::u16string>& arguments)
{
    std::u16string line = u"\"" + program + u"\"";
    for (const std::u16string& argument : arguments) {
        line += u' ';
        line += QuoteArgument(argument);
    }
    return line;
}

}  // namespace winsim
