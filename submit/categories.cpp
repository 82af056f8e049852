/*
 * Keeps a fixed table that pairs category texts with numbers and looks them up in both directions.
 * The table is built once, on first use, from the 137 numbered texts; each text's position gives
 * its number, from 0 to 136. Two extra texts that reuse existing numbers follow, then nine entries
 * that repeat existing texts. categoryTexts gives the distinct texts in table order, and
 * categoryNumberFor maps a text back to its number.
 */
#include "submit/categories.h"

#include <iterator>

namespace {

// Texts in number order, starting at 0. Two texts follow that reuse numbers
// already given, then nine texts repeated with their own numbers.
const char *const kNumberedTexts[] = {
    // 0-10
    "Arts & Entertainment => General", "Arts & Entertainment => Books",
    "Arts & Entertainment => Dance", "Arts & Entertainment => Events",
    "Arts & Entertainment => Fashion", "Arts & Entertainment => Games",
    "Arts & Entertainment => Magazines", "Arts & Entertainment => Movies",
    "Arts & Entertainment => Music", "Arts & Entertainment => Restaurants",
    "Arts & Entertainment => Television",
    // 11-17
    "Automotive => General", "Automotive => Audio", "Automotive => Insurance",
    "Automotive => Rental", "Automotive => Clubs", "Automotive => Maintenance",
    "Automotive => Sports",
    // 18-28
    "Business => General", "Business => Accounting", "Business => Banking",
    "Business => Consultants", "Business => Economics", "Business => Employment",
    "Business => Finance", "Business => Insurance", "Business => Law",
    "Business => Mail Order", "Business => Supplies",
    // 29-35
    "Communications => General", "Communications => Advertising",
    "Communications => Consultants", "Communications => Media",
    "Communications => Public Relations", "Communications => Publishers",
    "Communications => Telecommunications",
    // 36-45 (no "Computer => General")
    "Computer => Consultants", "Computer => Hardware", "Computer => Internet",
    "Computer => Multimedia", "Computer => Services", "Computer => Software",
    "Computer => Supplies", "Computer => Training", "Computer => Web Hosting",
    "Computer => Web Design",
    // 46-62
    "Consumer => General", "Consumer => Antiques", "Consumer => Appliances",
    "Consumer => Art", "Consumer => Children", "Consumer => Clothing",
    "Consumer => Electronics", "Consumer => Flowers and Gardening",
    "Consumer => Food and Beverage", "Consumer => Furniture", "Consumer => Goods",
    "Consumer => Health Care", "Consumer => Household", "Consumer => Insurance",
    "Consumer => Mail Order", "Consumer => Music", "Consumer => Services",
    // 63-70
    "Education => General", "Education => Adult", "Education => College",
    "Education => Consultants", "Education => Distance", "Education => Preschool",
    "Education => Supplies", "Education => Vocational",
    // 71
    "Government => General",
    // 72-87
    "Manufacturing => General", "Manufacturing => Agriculture",
    "Manufacturing => Chemical", "Manufacturing => Construction",
    "Manufacturing => Electronic", "Manufacturing => Food",
    "Manufacturing => Furniture", "Manufacturing => Instruments",
    "Manufacturing => Machinery", "Manufacturing => Metals",
    "Manufacturing => Mining", "Manufacturing => Oil and Gas",
    "Manufacturing => Paper", "Manufacturing => Pharmaceutical",
    "Manufacturing => Printing", "Manufacturing => Textile",
    // 88-97
    "Medical => General", "Medical => Clinics", "Medical => Dental",
    "Medical => Hospitals", "Medical => Insurance", "Medical => Laboratories",
    "Medical => Nursing", "Medical => Research", "Medical => Supplies",
    "Medical => Veterinary",
    // 98-100
    "Military => General", "Miscellaneous", "Personal",
    // 101-110
    "Real Estate => General", "Real Estate => Agents", "Real Estate => Architecture",
    "Real Estate => Brokers", "Real Estate => Commercial",
    "Real Estate => Construction", "Real Estate => Maintenance and Repair",
    "Real Estate => Mortgages", "Real Estate => Rentals", "Real Estate => Residential",
    // 111-116
    "Technology => General", "Technology => Consultants", "Technology => Engineering",
    "Technology => Research", "Technology => Science", "Technology => Services",
    // 117-130 (the first text has a single "=")
    "Transportation = General", "Transportation => Airline",
    "Transportation => Airplanes (Small)", "Transportation => Automobile",
    "Transportation => Boats", "Transportation => Bus",
    "Transportation => Helecopter", "Transportation => Insurance",
    "Transportation => Motorcycles", "Transportation => Services",
    "Transportation => Shipping", "Transportation => Supplies",
    "Transportation => Trains", "Transportation => Trucks",
    // 131-136
    "Travel => General", "Travel => Airlines", "Travel => Associations",
    "Travel => Car Rentals", "Travel => Cruises and Excursions", "Travel => Hotels",
};

// Numbers are array positions, so adding or removing a text without updating this count stops the
// build instead of silently shifting every later number.
static_assert(std::size(kNumberedTexts) == 137, "category numbers run from 0 to 136");

// Inserting a text in the middle of the array renumbers every text after it, because the number is
// just a running position.
std::vector<CategoryEntry> makeTable()
{
    std::vector<CategoryEntry> table;
    int number = 0;
    for (const char *text : kNumberedTexts)
        table.push_back({QString::fromUtf8(text), number++});
    // Two texts that share the numbers of two Communications texts.
    table.push_back({QStringLiteral("Travel => Publications"), 30});
    // This gives 31, the number of "Communications => Consultants", to a second text, so two
    // different texts map to 31 and likewise two map to 30.
    table.push_back({QStringLiteral("Travel => Agents"), 31});
    // "Communications => Media" (32) to "Computer => Services" (40) once more.
    for (int n = 32; n <= 40; ++n)
        table.push_back({QString::fromUtf8(kNumberedTexts[n]), n});
    // 137 numbered entries, plus 2 extra texts, plus 9 repeats, gives 148 entries in total.
    return table;
}

} // namespace

const std::vector<CategoryEntry> &categoryTable()
{
    // A function-local static is initialised once, on first call, and C++11 makes that first
    // initialisation thread-safe. The returned reference stays valid for the rest of the program.
    static const std::vector<CategoryEntry> table = makeTable();
    return table;
}

QStringList categoryTexts()
{
    // The first occurrence of each text is kept and later duplicates are dropped. The nine repeats
    // are already present, so the result has 139 texts: the 137 numbered ones plus "Travel =>
    // Publications" and "Travel => Agents".
    QStringList texts;
    for (const CategoryEntry &e : categoryTable())
        if (!texts.contains(e.text))
            texts.append(e.text);
    return texts;
}

int categoryNumberFor(const QString &text, int previous)
{
    const auto &table = categoryTable();
    // Searches from the end, so the last matching entry wins. For the nine repeated texts both
    // entries carry the same number, so the result is the same either way. The comparison is exact
    // and case-sensitive.
    for (auto it = table.rbegin(); it != table.rend(); ++it)
        if (it->text == text)
            return it->number;
    // A text found nowhere leaves the caller's value unchanged, so categoryNumberFor("Other", 5)
    // returns 5, and so does an empty text.
    return previous;
}
