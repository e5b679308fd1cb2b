/*
 * Keeps the options as text in one sorted map and converts that text to a number or flag at each
 * read. A "setoption" goes through set_option to assign_value, which checks the text by kind,
 * stores it and then calls the option's handler, so the handler already finds the new value in the
 * registry. Registering an option runs no handler; start-up has to hand on the defaults that
 * matter itself. init_options must run before the other registering functions, because it empties
 * the map and restarts the numbering that fixes the printed order.
 */
#include "uci/options.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <vector>

#include "board/piece_values.h"
#include "book/book.h"
#include "eval/embedded_network.h"
#include "eval/network.h"
#include "platform/console.h"
#include "platform/native_thread.h"
#include "platform/system_info.h"
#include "search/search_settings.h"
#include "search/thread_pool.h"
#include "syzygy/tbprobe.h"
#include "tt/hash_file.h"
#include "tt/transposition_table.h"
#include "uci/debug_log.h"
#include "uci/go.h"
#include "uci/identity.h"

namespace {

// The index the next registered option gets. print_options also takes it as the number of slots it
// needs, so it must never fall behind an index in use; init_options resets it together with the
// map.
uint64_t insertion_counter = 0;

// Names read while not registered (the lean build's missing analysis
// switches). Kept apart from the registry so that a search thread reading
// such a name never inserts into the map the command loop is reading; only
// misses take the lock.
std::mutex missing_lock;
// Callers must hold missing_lock while they use the set. Names are added and never removed, so a
// name once read while missing stays accepted by set_option.
std::set<std::string, CaseInsensitiveLess>& missing_names() {
  static std::set<std::string, CaseInsensitiveLess> names;
  return names;
}

// Called on each failed lookup; inserting a name that is already there changes nothing.
void remember_missing(const std::string& name) {
  std::lock_guard<std::mutex> guard(missing_lock);
  missing_names().insert(name);
}

bool was_missing(const std::string& name) {
  std::lock_guard<std::mutex> guard(missing_lock);
  return missing_names().count(name) != 0;
}

// Text to single precision as the spin rules want it; false when the text
// does not start with a number (or is not a number at all, like "nan").
bool parse_float(const std::string& text, float& out) {
  const char* begin = text.c_str();
  char* end = nullptr;
  float v = std::strtof(begin, &end);
  // Text after the number is ignored, so "12abc" reads as 12. "inf" passes here too, but the range
  // check in assign_value then refuses it.
  if (end == begin || std::isnan(v)) return false;
  out = v;
  return true;
}

// Two texts are equal when neither sorts before the other. Using the registry's own order keeps
// value comparisons and name lookups under one rule for upper and lower case.
bool same_text(const std::string& a, const std::string& b) {
  CaseInsensitiveLess less;
  return !less(a, b) && !less(b, a);
}

// The value of a spin option; its text was checked when it was set.
float spin_of(const EngineOption& o) {
  // Single precision holds whole numbers exactly up to 16777216; a spin option with a larger range
  // would lose its last digits here.
  float v = 0.0f;
  return parse_float(o.current_text, v) ? v : 0.0f;
}

// Change handlers: the one place where options reach the subsystems, which
// take the values they need as arguments.
bool large_pages_option() { return option_value(OptionName::LargePages) != 0; }

// Every resize and load waits for the search first: the table's block must
// not change under it. The table goes after the threads' tables, so a new
// thread count sizes it anew.
void resize_table(uint64_t mb) {
  wait_for_search_finished();
  TT.resize(mb, large_pages_option(), table_clear_workers());
}

void on_debug_log_file(const EngineOption& o) { open_or_close_debug_log(o.current_text); }
// Just records the name; setting this option neither reads nor writes a file.
void on_hash_file(const EngineOption& o) { TT.file_name = o.current_text; }
// A save during a search copies the table as it stands: no wait.
void on_save_hash(const EngineOption&) { save_to_file(); }
void on_load_hash(const EngineOption&) {
  wait_for_search_finished();
  load_from_file(large_pages_option(), table_clear_workers());
}
// Book 1's and book 2's options; a book depth limit is the spin value truncated.
template <int Book>
void on_book_file(const EngineOption& o) {
  open_book(Book, o.current_text);
}
// The book number is a template argument because OptionHandler is a plain function pointer and
// cannot carry data: on_best_book_line<1> and on_best_book_line<2> are two separate functions.
template <int Book>
void on_best_book_line(const EngineOption& o) {
  set_book_best_line(Book, equals_text(o, "true"));
}
template <int Book>
void on_book_depth(const EngineOption& o) {
  // "2.9" is accepted for a limit of 1 to 1000 and gives 2.
  set_book_depth_limit(Book, static_cast<int32_t>(spin_of(o)));
}
// Any of the ten value options rereads all ten.
void set_piece_values_from_options() {
  // The cast drops a fraction: "200.7" is within the range of PawnValueEg and is used as 200.
  auto value = [](const char* name) { return static_cast<int>(option_value(name)); };
  // The values go by position, pawn to queen with Mg before Eg. Two swapped entries would still
  // compile and give the pieces wrong values.
  set_piece_values({value(OptionName::PawnValueMg), value(OptionName::PawnValueEg),
                    value(OptionName::KnightValueMg), value(OptionName::KnightValueEg),
                    value(OptionName::BishopValueMg), value(OptionName::BishopValueEg),
                    value(OptionName::RookValueMg), value(OptionName::RookValueEg),
                    value(OptionName::QueenValueMg), value(OptionName::QueenValueEg)});
}
void on_piece_value(const EngineOption&) { set_piece_values_from_options(); }
void on_threads(const EngineOption& o) {
  // assign_value has stored the new text before the handler runs, so spin_of reads the new count,
  // not the old one.
  set_thread_count(static_cast<uint64_t>(spin_of(o)));
  // The handler receives the "Threads" option, so the table size has to be looked up. "Hash" must
  // therefore be registered before this handler first runs.
  resize_table(static_cast<uint64_t>(option_value(OptionName::Hash)));
}
void on_hash(const EngineOption& o) { resize_table(static_cast<uint64_t>(spin_of(o))); }
void on_clear_hash(const EngineOption&) { new_game(); }
void on_large_pages(const EngineOption&) { resize_table(0); }
void on_syzygy_path(const EngineOption& o) { tb_init(o.current_text); }
// The move loop reads this flag instead of looking the option up per node.
void on_deep_analysis(const EngineOption& o) { DeepAnalysisLive = equals_text(o, "true"); }
// The evaluation reads its own flag at every position.
void on_use_network(const EngineOption& o) { set_network_requested(equals_text(o, "true")); }
// A network that cannot be loaded leaves the one in use; the weights change
// only while no search reads them.
void on_network_file(const EngineOption& o) {
  // The wait covers both loaders below, since either one may replace weights that a running search
  // is reading.
  wait_for_search_finished();
  // The option keeps this text even when loading fails. To learn which network is in use, ask
  // active_network_name, not the option.
  const std::string& name = o.current_text;
  const bool embedded = name.empty() || name == "<embedded>";
  std::string error;
  if (embedded ? load_embedded_network(error) : load_network_file(name, error))
    sync_println("info string Network loaded: " + active_network_name() + " (" +
                 std::to_string(active_network()->hidden) + " hidden nodes)");
  else
    sync_println("info string Network file " + name + " not loaded: " + error +
                 "; the network in use stays (" +
                 (active_network() ? active_network_name() : std::string("none")) + ")");
}

// The ten options go in first and are read back together afterwards. A read in between would find
// the later names missing and take their values as 0.
void register_piece_values() {
  // clang-format off
  register_option(OptionName::PawnValueMg,   spin_option(128,  121,  232,  on_piece_value));
  register_option(OptionName::PawnValueEg,   spin_option(213,  183,  298,  on_piece_value));
  register_option(OptionName::KnightValueMg, spin_option(782,  750,  857,  on_piece_value));
  register_option(OptionName::KnightValueEg, spin_option(865,  825,  946,  on_piece_value));
  register_option(OptionName::BishopValueMg, spin_option(830,  805,  876,  on_piece_value));
  register_option(OptionName::BishopValueEg, spin_option(918,  850,  957,  on_piece_value));
  register_option(OptionName::RookValueMg,   spin_option(1289, 1250, 1320, on_piece_value));
  register_option(OptionName::RookValueEg,   spin_option(1378, 1281, 1431, on_piece_value));
  register_option(OptionName::QueenValueMg,  spin_option(2529, 2492, 2621, on_piece_value));
  register_option(OptionName::QueenValueEg,  spin_option(2687, 2558, 2758, on_piece_value));
  // clang-format on
  set_piece_values_from_options();
}

}  // namespace

bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // The cast matters for bytes above 127: where char is signed they would be negative, and
    // std::tolower is undefined for negative values other than EOF.
    int ca = std::tolower(static_cast<unsigned char>(a[i]));
    int cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb;
  }
  // When one name begins the other, the shorter sorts first, as "Hash" before "HashFile". Equal
  // names give false both ways, which the map needs to treat them as one key.
  return a.size() < b.size();
}

EngineOption string_option(const std::string& text, OptionHandler handler) {
  EngineOption o;
  o.default_text = o.current_text = text;
  o.kind = "string";
  o.handler = handler;
  return o;
}

EngineOption spin_option(double value, int32_t minimum, int32_t maximum, OptionHandler handler) {
  EngineOption o;
  // Default and current text start out identical; later changes touch current_text alone, so "uci"
  // goes on printing the original default.
  o.default_text = o.current_text = std::to_string(value);
  o.kind = "spin";
  o.minimum = minimum;
  o.maximum = maximum;
  o.handler = handler;
  return o;
}

EngineOption check_option(bool value, OptionHandler handler) {
  EngineOption o;
  o.default_text = o.current_text = value ? "true" : "false";
  o.kind = "check";
  o.handler = handler;
  return o;
}

// The list starts with the default, followed by "var" and a choice in turn, because print_options
// writes it straight after "default". A choice must be a single word: assign_value splits the list
// at white space.
EngineOption combo_option(const std::string& choices, const std::string& current,
                          OptionHandler handler) {
  EngineOption o;
  o.default_text = choices;
  o.current_text = current;
  o.kind = "combo";
  o.handler = handler;
  return o;
}

// Kind, texts and range stay as EngineOption sets them; "button" is the kind a new option starts
// with.
EngineOption button_option(OptionHandler handler) {
  EngineOption o;
  o.handler = handler;
  return o;
}

// The map is created on the first call and shared from then on. Lookups take no lock, so options
// should be registered before search threads run, as start-up does.
OptionRegistry& option_registry() {
  static OptionRegistry registry;
  return registry;
}

void register_option(const std::string& name, const EngineOption& option) {
  // A name registered again replaces the stored option, and the index the caller's copy carried is
  // overwritten below. The old index then stays empty, which print_options allows for.
  EngineOption& stored = option_registry()[name] = option;
  stored.insertion_index = insertion_counter++;
}

bool contains(const std::string& name) { return option_registry().count(name) != 0; }

double option_value(const std::string& name) {
  const OptionRegistry& registry = option_registry();
  // find, unlike operator[], leaves the map unchanged when the name is missing, so a search thread
  // may call this while other threads read.
  auto it = registry.find(name);
  if (it == registry.end()) {
    remember_missing(name);
    return 0.0;
  }
  const EngineOption& o = it->second;
  if (o.kind == "spin") return static_cast<double>(spin_of(o));
  // The exact comparison is enough for a check, since assign_value accepts nothing but lower-case
  // "true" and "false".
  return o.current_text == "true" ? 1.0 : 0.0;
}

std::string option_text(const std::string& name) {
  const OptionRegistry& registry = option_registry();
  auto it = registry.find(name);
  if (it == registry.end()) {
    remember_missing(name);
    return std::string();
  }
  return it->second.current_text;
}

// Ignores case because a combo keeps the spelling that was typed: after "white" is set, a
// comparison with "White" must still hold.
bool equals_text(const EngineOption& option, const std::string& text) {
  return same_text(option.current_text, text);
}

bool assign_value(EngineOption& option, const std::string& text) {
  const std::string& kind = option.kind;
  // A button needs no value. For the other kinds an empty text is refused, and the old value stays
  // without the handler running.
  if (kind != "button" && text.empty()) return false;
  if (kind == "check" && text != "true" && text != "false") return false;
  if (kind == "spin") {
    float v = 0.0f;
    if (!parse_float(text, v)) return false;
    // Both limits are allowed values. Fractions pass as well and are stored as typed: "2.5" for
    // "Threads" is kept, and its handler uses 2.
    if (static_cast<float>(option.minimum) > v || v > static_cast<float>(option.maximum))
      return false;
  }
  if (kind == "combo") {
    // "var" only separates the choices, in any spelling.
    if (same_text(text, "var")) return false;
    // For "Both var Off var White var Black var Both" the words are compared one by one, so "off"
    // matches the third word and is accepted.
    std::istringstream words(option.default_text);
    std::string word;
    bool found = false;
    while (words >> word)
      if (same_text(word, text)) found = true;
    if (!found) return false;
  }
  // The text must be stored before the handler runs, because handlers read it from the option or,
  // like the piece values, through the registry.
  if (kind != "button") option.current_text = text;
  if (option.handler) option.handler(option);
  return true;
}

// Does not check the value again, and does nothing when the name is unknown or has no handler.
void apply_option(const std::string& name) {
  OptionRegistry& registry = option_registry();
  auto it = registry.find(name);
  if (it != registry.end() && it->second.handler) it->second.handler(it->second);
}

bool set_option(const std::string& name, const std::string& text) {
  OptionRegistry& registry = option_registry();
  auto it = registry.find(name);
  if (it != registry.end()) {
    // The result is dropped on purpose of the return value's meaning: true says that the name is
    // known, so an out-of-range value is ignored without "No such option".
    assign_value(it->second, text);
    return true;
  }
  // A name some reader already asked for behaves as a button without handler.
  return was_missing(name);
}

void print_options(std::ostream& out) {
  const OptionRegistry& registry = option_registry();
  // The map runs in name order, but the list is printed in order of registration. Each option is
  // put into the slot of its index, and the slots are then walked from the front.
  std::vector<const std::pair<const std::string, EngineOption>*> ordered(insertion_counter,
                                                                         nullptr);
  for (const auto& entry : registry)
    if (entry.second.insertion_index < ordered.size())
      ordered[entry.second.insertion_index] = &entry;
  for (const auto* entry : ordered) {
    // A slot stays null when its option was registered again later under a higher index.
    if (!entry) continue;
    const EngineOption& o = entry->second;
    out << "\noption name " << entry->first << " type " << o.kind;
    // A button matches neither branch and prints no default. A spin default such as "16.000000" is
    // cut to 16.
    if (o.kind == "string" || o.kind == "check" || o.kind == "combo")
      out << " default " << o.default_text;
    else if (o.kind == "spin")
      out << " default " << static_cast<int>(std::strtof(o.default_text.c_str(), nullptr))
          << " min " << o.minimum << " max " << o.maximum;
  }
}

void init_options() {
  // Empties the map, so tuning and network options are gone as well and must be registered again
  // afterwards.
  option_registry().clear();
  insertion_counter = 0;
  // The order of the calls below is the order "uci" prints, so moving a line changes the list a
  // client sees.
  const bool lean = LeanBuild;

  register_option(OptionName::DebugLogFile, string_option("", on_debug_log_file));
  register_option(OptionName::Optimism, spin_option(25, -100, 100));
  if (!lean) register_option(OptionName::AnalysisIcc, check_option(false));
  if (!lean) register_option(OptionName::NullMoveHeuristic, check_option(true));
  if (!lean) register_option(OptionName::DeepAnalysisIcc, check_option(false, on_deep_analysis));
  // Reset by hand, because registering runs no handler and the lean build has no option that could
  // set the flag.
  DeepAnalysisLive = false;
  register_option(OptionName::Vielfalt, spin_option(0, 0, 30));
  register_option(OptionName::AnalysisOpt,
                  combo_option("Both var Off var White var Black var Both", "Both"));
  register_option(OptionName::ClearSearch, check_option(false));
  register_option(OptionName::NeverClearHash, check_option(false));
  register_option(OptionName::HashFile, string_option("hash.hsh", on_hash_file));
  register_option(OptionName::SaveHashToFile, button_option(on_save_hash));
  register_option(OptionName::LoadHashFromFile, button_option(on_load_hash));
  // The default book name is only stored here; initialise_engine opens the file later.
  register_option(OptionName::Book1File, string_option("book1.bin", on_book_file<1>));
  register_option(OptionName::Book1, check_option(false));
  register_option(OptionName::BestBook1Line, check_option(false, on_best_book_line<1>));
  register_option(OptionName::Book1Depth, spin_option(100, 1, 1000, on_book_depth<1>));
  register_option(OptionName::Book2File, string_option("book2.bin", on_book_file<2>));
  register_option(OptionName::Book2, check_option(false));
  register_option(OptionName::BestBook2Line, check_option(false, on_best_book_line<2>));
  register_option(OptionName::Book2Depth, spin_option(100, 1, 1000, on_book_depth<2>));
  register_piece_values();
  // One thread where threads take turns: a helper would never give the turn back.
  register_option(OptionName::Threads, spin_option(hardware_thread_count(), 1,
                                                   threads_run_in_parallel() ? 512 : 1, on_threads));
  register_option(OptionName::Hash, spin_option(16, 1, MaxHashMb, on_hash));
  register_option(OptionName::ClearHash, button_option(on_clear_hash));
  register_option(OptionName::Ponder, check_option(false));
  register_option(OptionName::LargePages, check_option(true, on_large_pages));
  if (lean) register_option(OptionName::NullMoveHeuristic, check_option(true));
  register_option(OptionName::MultiProbCut, check_option(true));
  register_option(OptionName::UseLmr, check_option(true));
  register_option(OptionName::ThresholdLmr, spin_option(10, 0, 20));
  register_option(OptionName::MultiPv, spin_option(1, 1, 500));
  register_option(OptionName::SkillLevel, spin_option(20, 0, 20));
  register_option(OptionName::MoveOverhead, spin_option(400, 0, 5000));
  register_option(OptionName::MinimumThinkingTime, spin_option(20, 0, 5000));
  register_option(OptionName::SlowMover, spin_option(84, 10, 1000));
  register_option(OptionName::NodesTime, spin_option(0, 0, 10000));
  register_option(OptionName::UciChess960, check_option(false));
  register_option(OptionName::UciAnalysisMode, check_option(false));
  register_option(OptionName::SyzygyPath, string_option("<empty>", on_syzygy_path));
  register_option(OptionName::SyzygyProbeDepth, spin_option(1, 1, 100));
  register_option(OptionName::Syzygy50MoveRule, check_option(true));
  register_option(OptionName::SyzygyProbeLimit, spin_option(7, 0, 7));
}

void register_network_options() {
  register_option(OptionName::UseNetwork, check_option(EmbeddedNetworkDefaultOn, on_use_network));
  register_option(OptionName::NetworkFile, string_option("<embedded>", on_network_file));
  std::string error;
  // A network already in use is kept, so a second call does not load the built-in one over it.
  if (!active_network() && !load_embedded_network(error))
    sync_println("info string The built-in network is unusable: " + error);
  // Hands on the same constant the option got as its default, so the flag and the printed default
  // agree.
  set_network_requested(EmbeddedNetworkDefaultOn);
}
