// Finding, mapping and releasing table files, and what damaged or missing
// files do: every case runs on scratch directories made under /tmp.
#include <fstream>
#include <sstream>

#include "syzygy/tb_registry.h"
#include "tb_helpers.h"
#include "uci/position_printout.h"

namespace {

// The table registry outlives each test, so TearDown empties it; otherwise the next test would
// start with paths into a scratch directory that is already gone.
class TBFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    init_test_tables();
    REQUIRE_TABLES();
  }
  void TearDown() override { tb_init("<empty>"); }

  // tb_init with its standard output captured.
  static std::string init(const std::string& path) {
    testing::internal::CaptureStdout();
    tb_init(path);
    return testing::internal::GetCapturedStdout();
  }
};

// Callers judge the result by the state: after ProbeFailed the returned number means nothing, so
// the failure tests ignore it.
int wdl_of(const std::string& fen, ProbeState* state) {
  TBPosition p(fen);
  EXPECT_TRUE(p.ok) << fen;
  return tb_query_wdl(p.pos, state);
}

std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes exact, which the size and damage tests rely on. A file that cannot
  // be opened gives an empty string.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a following tb_init or probe opens the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

// Lines of this process's memory map that name a file under the directory.
int mappings_under(const std::string& dir) {
  std::ifstream maps("/proc/self/maps");
  int n = 0;
  // Adds one for each matching line, so a file mapped in several pieces would count more than
  // once.
  for (std::string line; std::getline(maps, line);) n += line.find(dir) != std::string::npos;
  return n;
}

constexpr const char* QueenBlackFen = "q3k3/8/8/8/3K4/8/8/8 b - - 0 1";

TEST_F(TBFiles, EmptyPathFindsNothingAndSaysNothing) {
  for (const char* path : {"<empty>", ""}) {
    EXPECT_EQ(init(path), "");
    EXPECT_EQ(tb_largest_table, 0);
    ProbeState st;
    wdl_of(QueenBlackFen, &st);
    EXPECT_EQ(st, ProbeFailed);
  }
}

TEST_F(TBFiles, LoneWdlFileAnswersWdlButNotDtz) {
  ScratchDir dir("lone");
  dir.link("KQvK.rtbw");
  EXPECT_EQ(init(dir.str()), "info string Found 1 tablebases\n");
  // Kings count too: king, queen and king make three.
  EXPECT_EQ(tb_largest_table, 3);

  // Black's queen: found through the mirror key.
  TBPosition p(QueenBlackFen);
  ProbeState st;
  EXPECT_EQ(tb_query_wdl(p.pos, &st), 2);
  EXPECT_EQ(st, ProbeSuccess);
  tb_query_dtz(p.pos, &st);
  EXPECT_EQ(st, ProbeFailed);
  EXPECT_EQ(tb_query_wdl(p.pos, &st), 2) << "a failed DTZ probe must not spoil the WDL table";
  EXPECT_EQ(st, ProbeSuccess);
}

TEST_F(TBFiles, FirstDirectoryOfThePathWins) {
  ScratchDir bad("bad"), good("good");
  good.link("KQvK.rtbw");
  std::string bytes = read_file(syzygy_data_dir() + "/KQvK.rtbw");
  // Changes the file's leading magic bytes but not its length, so the size check passes and the
  // header check has to reject it.
  bytes[0] ^= 0x55;
  write_file(bad.str() + "/KQvK.rtbw", bytes);

  for (const char* sep : {";", ":"}) {
    SCOPED_TRACE(sep);
    // The damaged copy comes second here and must not be used; the reversed order below shows that
    // a bad first file is not replaced by the good one further along the path.
    init(good.str() + sep + bad.str());
    ProbeState st;
    EXPECT_EQ(wdl_of(QueenBlackFen, &st), 2);
    EXPECT_EQ(st, ProbeSuccess);

    init(bad.str() + sep + good.str());
    testing::internal::CaptureStderr();
    wdl_of(QueenBlackFen, &st);
    EXPECT_EQ(st, ProbeFailed);
    wdl_of(QueenBlackFen, &st);
    EXPECT_EQ(st, ProbeFailed);
    // Two failed probes but one message: the table remembers its failure and is not opened and
    // reported again.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Corrupted table in file " + bad.str() + "/KQvK.rtbw\n");
  }
}

TEST_F(TBFiles, WrongSizeFailsTheTableAndTheProgramGoesOn) {
  ScratchDir dir("size");
  std::string bytes = read_file(syzygy_data_dir() + "/KQvK.rtbw");
  // Table files are 64n + 16 bytes long. One byte less leaves a remainder of 15, which the size
  // check refuses before any decoding.
  write_file(dir.str() + "/KQvK.rtbw", bytes.substr(0, bytes.size() - 1));
  dir.link("KRvK.rtbw");
  init(dir.str());
  testing::internal::CaptureStderr();
  ProbeState st;
  wdl_of(QueenBlackFen, &st);
  EXPECT_EQ(st, ProbeFailed);
  wdl_of(QueenBlackFen, &st);
  EXPECT_EQ(st, ProbeFailed);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Corrupt tablebase file " + dir.str() + "/KQvK.rtbw\n");
  // The intact rook table from the same directory still answers, so the failure stays with the one
  // file.
  EXPECT_EQ(wdl_of("8/8/8/3k4/8/8/8/R3K3 w - - 0 1", &st), 2);
  EXPECT_EQ(st, ProbeSuccess);
}

TEST_F(TBFiles, TruncatedTableFailsWithOneReport) {
  // Cut to a size the file check accepts: the decoder must notice.
  ScratchDir dir("cut");
  std::string bytes = read_file(syzygy_data_dir() + "/KRvKB.rtbw");
  // 80 bytes leave the remainder 16 that the size check wants, yet hold far less than the header
  // and indexes describe.
  write_file(dir.str() + "/KRvKB.rtbw", bytes.substr(0, 64 + 16));
  init(dir.str());
  testing::internal::CaptureStdout();
  ProbeState st;
  wdl_of("8/8/1b6/3k4/8/8/8/R3K3 w - - 0 1", &st);
  EXPECT_EQ(st, ProbeFailed);
  // The same placement with the other side to move: it must fail too, without a second report.
  wdl_of("8/8/1b6/3k4/8/8/8/R3K3 b - - 0 1", &st);
  EXPECT_EQ(st, ProbeFailed);
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "info string Corrupted table in file " + dir.str() + "/KRvKB.rtbw\n");
}

// Damage at many places of real files: probes may answer or fail, but never
// read outside the file (the sanitizer build checks that) or hang.
TEST_F(TBFiles, DamagedBytesNeverBreakTheProbe) {
  // Each round puts one damaged file alone in a fresh directory and tries every position on it.
  // There are no expectations on the answers; the test passes by reaching its end.
  const char* files[] = {"KRvKB.rtbw", "KRvKB.rtbz", "KPvKP.rtbw", "KPvKP.rtbz", "KBNvK.rtbz"};
  const char* fens[] = {"8/8/1b6/3k4/8/8/8/R3K3 w - - 0 1", "8/8/1b6/3k4/8/8/8/R3K3 b - - 0 1",
                        "8/3p4/8/3k4/8/2P5/8/4K3 w - - 0 1", "8/3p4/8/3k4/8/2P5/8/4K3 b - - 0 1",
                        "8/8/8/3k4/8/2B5/8/N3K3 w - - 0 1"};
  // The fixed seed damages the same bytes in every run, so a failure can be repeated.
  SmallRandom rng(3);
  testing::internal::CaptureStdout();
  for (const char* file : files) {
    std::string bytes = read_file(syzygy_data_dir() + "/" + file);
    for (int round = 0; round < 40; ++round) {
      ScratchDir dir("damage");
      std::string damaged = bytes;
      // Mostly the header and indexes, sometimes anywhere.
      size_t limit = round % 3 ? std::min<size_t>(bytes.size(), 512) : bytes.size();
      // One to four changes per round. Offsets start at 4 to spare the magic bytes, or the header
      // check would reject the file before the decoder saw the damage. The XOR value is never 0,
      // so each step alters its byte.
      for (int k = 0; k < 1 + round % 4; ++k)
        damaged[4 + rng.below(int(limit - 4))] ^= char(1 + rng.below(255));
      write_file(dir.str() + "/" + file, damaged);
      tb_init(dir.str());
      for (const char* fen : fens) {
        TBPosition p(fen);
        ProbeState st;
        tb_query_wdl(p.pos, &st);
        tb_query_dtz(p.pos, &st);
      }
    }
  }
  testing::internal::GetCapturedStdout();
}

TEST_F(TBFiles, ReinitialisingReleasesEveryMapping) {
  ScratchDir dir("maps");
  // Copies, because the memory map shows the target's path for a symbolic link, and the count
  // searches for the scratch directory's name.
  for (const char* f : {"KQvK.rtbw", "KQvK.rtbz", "KRvK.rtbw", "KRvK.rtbz"}) dir.copy(f);
  init(dir.str());
  TBPosition p("8/8/8/3k4/8/8/8/Q3K3 w - - 0 1"), q("8/8/8/3k4/8/8/8/R3K3 w - - 0 1");
  ProbeState st;
  tb_query_dtz(p.pos, &st);
  tb_query_dtz(q.pos, &st);
  // A DTZ probe needs the WDL value as well, so two positions map two files each. More lines are
  // allowed, since one mapping may be listed in pieces.
  EXPECT_GE(mappings_under(dir.str()), 4);
  init(dir.str());
  // Registering the same files again maps nothing yet: a file is mapped at its first probe, as the
  // single WDL probe below shows with a count of 1.
  EXPECT_EQ(mappings_under(dir.str()), 0);
  tb_query_wdl(p.pos, &st);
  EXPECT_EQ(mappings_under(dir.str()), 1);
  init("<empty>");
  EXPECT_EQ(mappings_under(dir.str()), 0);
}

// The registry keys are the material keys the board computes.
TEST_F(TBFiles, RegistryKeysAreTheBoardsMaterialKeys) {
  init(syzygy_data_dir());
  for (const std::string& name : small_configurations()) {
    std::string code = name;
    // Turns a table name into the endgame code the board takes, for example KQvK into KQK.
    code.erase(code.find('v'), 1);
    // The material key depends on which colour holds which pieces, so both the direct and the
    // mirrored key must be found.
    for (Color strong : {White, Black}) {
      Position pos;
      PositionState st;
      pos.set_from_endgame_code(code, strong, &st);
      EXPECT_TRUE(tb_lookup(pos.material_key())) << name << " strong " << strong;
    }
  }
  Position pos;
  PositionState st;
  pos.set_from_endgame_code("KRRRK", White, &st);
  // Material without a table here has to miss, not land on another entry.
  EXPECT_FALSE(tb_lookup(pos.material_key()));
}

TEST_F(TBFiles, PrintoutShowsTheProbes) {
  init(syzygy_data_dir());
  // The expected text is searched for as a part of the printout. The mated position's text stops
  // at the opening bracket, which leaves its DTZ state open. The last two cases expect no lines:
  // Syzygy tables do not cover castling rights, and KRPPvK has no table in this set.
  struct Case {
    const char* fen;
    const char* lines;  // empty: no tablebase lines
  } cases[] = {
      {"7k/8/6K1/8/8/8/8/5Q2 w - - 0 1",
       "\nTablebases WDL:  Win (Success)\nTablebases DTZ:    1 (Success)"},
      {"8/8/8/8/8/7k/1r6/K7 w - - 0 1",
       "\nTablebases WDL: Draw (Best move zeroes DTZ)\nTablebases DTZ:    0 (Best move zeroes "
       "DTZ)"},
      {"5Q1k/8/6K1/8/8/8/8/8 b - - 0 1",
       "\nTablebases WDL: Loss (Success)\nTablebases DTZ:   -1 ("},
      {"4k3/8/8/8/8/8/8/R3K3 w Q - 0 1", ""},
      {"4k3/8/8/8/8/8/3PP3/R3K3 w - - 0 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fen);
    TBPosition p(c.fen);
    std::ostringstream out;
    print_position(p.pos, out);
    if (*c.lines)
      EXPECT_NE(out.str().find(c.lines), std::string::npos) << out.str();
    else
      EXPECT_EQ(out.str().find("Tablebases"), std::string::npos) << out.str();
  }
}

}  // namespace
