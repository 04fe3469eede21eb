// Makes a large collection for the benchmarks: gen_collection OUT.dat N [schema.sql]
// The database is built from the repository schema, filled in one
// transaction with a fixed seed, so the same N always gives the same file.
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#ifndef XIULAN_SCHEMA_FILE
// An empty default means that, unless the build defines this macro, the schema path must be given
// as the third argument; otherwise the ifstream in main opens "" and fails with the "cannot read
// the schema file" message.
#define XIULAN_SCHEMA_FILE ""
#endif

namespace {

using Words = std::vector<const char*>;

// splitmix64: the same sequence with every compiler and library.
class Random {
public:
    // The seed becomes the whole state, so two generators with the same seed produce identical
    // streams.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // Each call first advances the state by a fixed odd increment and then scrambles a copy of it,
    // so the state itself only ever moves by that increment.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
    // 0 .. n-1
    std::uint64_t below(std::uint64_t n) { return next() % n; }
    // Inclusive on both ends: between(1, 5) calls below(5), which gives 0..4, then adds 1 to get
    // 1..5. hi must be at least lo.
    std::int64_t between(std::int64_t lo, std::int64_t hi)
    {
        return lo + std::int64_t(below(std::uint64_t(hi - lo + 1)));
    }
    // Compares a 0..99 draw with percent, so chance(0) is never true, chance(100) is always true
    // and chance(30) is true for draws 0..29.
    bool chance(int percent) { return below(100) < std::uint64_t(percent); }
    // The list must not be empty, because below(0) would divide by zero.
    const char* pick(const Words& words) { return words[below(words.size())]; }

private:
    std::uint64_t m_state;
};

// One top-level kind of collection, with the words its item names are made of.
struct Family {
    const char* name;
    // Becomes the first part of the item number built in main, for example "CQ-2013-000042".
    const char* code;                               // prefix of the custom number
    // Each entry is a level-2 category name paired with the names of its level-3 children. main
    // inserts these in this order, nested under the family's level-1 row.
    std::vector<std::pair<const char*, Words>> sub; // level 2 with its level 3
    Words eras;
    Words crafts;
    Words motifs;
    Words kinds;
    Words materials;
    // Selects the diameter/grams formats in main instead of height-width/grams.
    bool small; // coins and stamps: measured in millimetres and grams
};

const std::vector<Family>& families()
{
    // The static local is built once, on the first call, and then shared by reference. The order
    // of families and sub-entries fixes the order in which category rows are inserted, and so
    // their ids.
    static const std::vector<Family> all = {
        {"瓷器",
         "CQ",
         {{"青花瓷", {"盘碟", "瓶罐", "碗盏"}},
          {"彩瓷", {"粉彩", "五彩", "斗彩"}},
          {"单色釉", {"青釉", "白釉", "颜色釉"}}},
         {"宋代", "元代", "明永乐", "明宣德", "明成化", "明嘉靖", "明万历", "清康熙", "清雍正",
          "清乾隆", "清嘉庆", "清道光", "清光绪", "清代", "民国"},
         {"青花", "粉彩", "五彩", "斗彩", "青釉", "白釉", "釉里红", "霁蓝釉", "豆青釉", "珐琅彩",
          "青花釉里红"},
         {"缠枝莲纹", "龙凤纹", "山水人物纹", "花鸟纹", "婴戏图", "云龙纹", "八宝纹", "鱼藻纹",
          "折枝花卉纹", "缠枝牡丹纹", "松竹梅纹", "八仙人物纹"},
         {"瓷盘", "梅瓶", "玉壶春瓶", "碗", "罐", "笔筒", "盖碗", "将军罐", "葫芦瓶", "杯", "赏瓶",
          "花觚", "高足杯", "碟"},
         {"瓷", "细白瓷", "青白瓷", "硬彩瓷"},
         false},
        {"玉器",
         "YQ",
         {{"古玉", {"礼器", "佩饰"}},
          {"明清玉", {"把件", "摆件", "佩饰"}},
          {"翡翠", {"手镯", "挂件"}}},
         {"汉代", "唐代", "宋代", "明代", "清乾隆", "清代", "民国", "现代"},
         {"白玉", "青白玉", "碧玉", "黄玉", "墨玉", "翡翠", "糖玉"},
         {"螭龙纹", "谷纹", "云纹", "福寿纹", "瑞兽", "童子", "莲花", "竹节", "喜上眉梢"},
         {"玉璧", "玉佩", "玉琮", "手镯", "挂件", "把件", "山子", "带钩", "扳指", "鼻烟壶"},
         {"和田玉", "岫岩玉", "独山玉", "翡翠", "蓝田玉"},
         false},
        {"钱币",
         "QB",
         {{"古钱", {"先秦", "秦汉", "唐宋", "明清"}},
          {"机制币", {"银元", "铜元"}},
          {"纸币", {"清代钞票", "民国纸币"}}},
         {"战国", "秦代", "西汉", "唐代", "北宋", "南宋", "明代", "清代", "清光绪", "民国"},
         {"开元通宝", "半两", "五铢", "崇宁通宝", "乾隆通宝", "光绪元宝", "袁大头", "孙小头",
          "大清铜币", "户部官票"},
         {"小平", "折二", "折十", "母钱", "样钱", "背星月", "背龙纹", "中圆"},
         {"钱币", "银元", "铜元", "纸币", "花钱", "刀币", "布币"},
         {"铜", "银", "黄铜", "白铜", "纸"},
         true},
        {"书画",
         "SH",
         {{"书法", {"楷书", "行草"}},
          {"绘画", {"山水", "花鸟", "人物"}},
          {"碑帖拓片", {"碑拓", "帖拓"}}},
         {"明代", "清初", "清中期", "晚清", "民国", "近现代"},
         {"水墨", "设色", "青绿", "工笔", "写意", "行书", "草书", "楷书", "隶书"},
         {"山水", "花鸟", "人物", "梅兰竹菊", "松鹤延年", "秋山行旅", "溪山访友", "岁寒三友"},
         {"立轴", "手卷", "扇面", "册页", "中堂", "对联", "横披", "镜心"},
         {"纸本", "绢本", "洒金笺", "宣纸"},
         false},
        {"铜器",
         "TQ",
         {{"青铜器", {"礼器", "兵器"}}, {"铜镜", {"汉镜", "唐镜"}}, {"铜炉", {"香炉", "手炉"}}},
         {"商代", "西周", "春秋", "战国", "汉代", "唐代", "宋代", "明宣德", "清代"},
         {"错金银", "鎏金", "素面", "铸铭", "嵌绿松石", "镂空"},
         {"饕餮纹", "蟠螭纹", "海兽葡萄纹", "四神纹", "瑞兽纹", "云雷纹", "缠枝纹"},
         {"铜镜", "鼎", "爵", "觚", "香炉", "手炉", "铜佛像", "铜剑", "铜壶"},
         {"青铜", "黄铜", "紫铜", "鎏金铜"},
         false},
        {"文房杂项",
         "WF",
         {{"砚台", {"端砚", "歙砚"}}, {"印章", {"石章", "玉章"}}, {"笔墨", {"毛笔", "墨锭"}}},
         {"明代", "清代", "清乾隆", "晚清", "民国", "现代"},
         {"田黄", "寿山", "青田", "鸡血石", "端石", "歙石", "徽墨", "紫毫"},
         {"素面", "云龙纹", "山水", "博古纹", "竹节", "荷叶", "松鼠葡萄"},
         {"砚台", "印章", "墨锭", "毛笔", "笔架", "镇纸", "水丞", "印泥盒"},
         {"端石", "寿山石", "青田石", "松烟墨", "象牙", "竹"},
         false},
        {"木器竹雕",
         "MQ",
         {{"家具", {"桌案", "椅凳"}}, {"竹木雕", {"笔筒", "摆件"}}},
         {"明代", "清早期", "清中期", "晚清", "民国"},
         {"黄花梨", "紫檀", "红木", "鸡翅木", "竹刻", "沉香木", "楠木"},
         {"高浮雕", "浅刻", "圆雕", "嵌螺钿", "素工", "镂雕"},
         {"圈椅", "官帽椅", "平头案", "笔筒", "香几", "摆件", "臂搁", "如意"},
         {"黄花梨", "紫檀", "红木", "竹", "楠木", "鸡翅木"},
         false},
        {"邮品",
         "YP",
         {{"清代邮票", {"大龙", "蟠龙"}}, {"纪特邮票", {"纪念", "特种"}}},
         {"清代", "民国", "1950年代", "1960年代", "1980年代"},
         {"大龙", "小龙", "蟠龙", "纪念", "特种", "航空", "加盖"},
         {"全套", "四方连", "首日封", "实寄封", "小全张", "信销票", "新票"},
         {"邮票", "小型张", "邮资封", "明信片", "邮折"},
         {"纸"},
         true},
    };
    return all;
}

// Each status appears once here, for the word list written at the end. Statuses below repeats "在藏"
// four times among nine entries, so pick() gives it to about 4/9 of the items.
const Words StatusNames = {"在藏", "已出售", "借展中", "修复中", "待鉴定", "已捐赠"};
// Most of a collection is at home.
const Words Statuses = {"在藏",   "在藏",   "在藏",   "在藏",  "已出售",
                        "借展中", "修复中", "待鉴定", "已捐赠"};
const Words Grades = {"全品", "九五品", "九品", "八五品", "八品", "七品", "有修复", "残件"};
const Words Phrases = {
    "胎质细腻",       "釉色莹润",       "发色浓艳",         "器形规整",         "包浆自然",
    "品相完好",       "口沿有细小磕伤", "底款清晰",         "传世品",           "出土品",
    "购于北京潘家园", "购于上海城隍庙", "得自香港拍卖会",   "家传旧藏",         "友人转让",
    "附原装锦盒",     "附鉴定证书",     "经专家鉴定为真品", "同类器物存世稀少", "画工精细",
    "纹饰繁密",       "刀工娴熟",       "线条流畅",         "色泽温润",         "有旧补",
    "曾于展览中展出", "著录于相关图录", "保存状况良好",     "局部有划痕",       "宜避光保存"};
const Words AttachmentNames = {"coin.jpg",   "front.jpg",       "back.jpg",
                               "detail.png", "certificate.pdf", "base.jpg"};

// One pickable category for an item. f1, f2 and f3 are the ids of its level-1, level-2 and level-3
// rows, with 0 for levels below the one it sits at. family indexes families().
struct Category {
    std::int64_t f1 = 0;
    std::int64_t f2 = 0;
    std::int64_t f3 = 0;
    std::size_t family = 0;
};

// Also accepts SQLITE_DONE and SQLITE_ROW, so one helper can judge both sqlite3_exec and
// sqlite3_step results. On failure it prints the label with SQLite's last error message for db.
bool check(sqlite3* db, int rc, const char* what)
{
    if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
        return true;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    return false;
}

class Stmt {
public:
    // A failed prepare is reported through check, with the SQL text as the label, and leaves
    // m_stmt null, which ok() then shows.
    Stmt(sqlite3* db, const char* sql) : m_db(db)
    {
        check(db, sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr), sql);
    }
    ~Stmt() { sqlite3_finalize(m_stmt); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    bool ok() const { return m_stmt != nullptr; }
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so callers may pass temporaries such as the
    // concatenated item name.
    void text(int i, const std::string& s)
    {
        sqlite3_bind_text(m_stmt, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    }
    void integer(int i, std::int64_t v) { sqlite3_bind_int64(m_stmt, i, v); }
    // The reset right after the step lets the same prepared statement be rebound and run again for
    // the next row. Bindings are not cleared by the reset, so every column must be rebound each
    // time or it keeps the previous value.
    bool run()
    {
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        return check(m_db, rc, "insert");
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil(std::int64_t days, int* y, int* m, int* d)
{
    // Shifts the count so that day 0 is a March 1 in year 0. The leap day then falls at the end of
    // each shifted year, which is why months are numbered from March (mp 0) below. 146097 is the
    // number of days in a 400-year cycle.
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t doe = days - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

// Worked example: 90061 seconds gives days 1 and s 3661, which is "1970-01-02 01:01:01". The
// optional year and month outputs let the caller build the attachment folder name from the same
// date.
std::string stamp(std::int64_t seconds, int* year = nullptr, int* month = nullptr)
{
    int y = 0, m = 0, d = 0;
    civil(seconds / 86400, &y, &m, &d);
    const std::int64_t s = seconds % 86400;
    char out[32];
    std::snprintf(out, sizeof out, "%04d-%02d-%02d %02d:%02d:%02d", y, m, d, int(s / 3600),
                  int(s / 60 % 60), int(s % 60));
    if (year)
        *year = y;
    if (month)
        *month = m;
    return out;
}

// Joins with CRLF between entries and none at the end, so an empty list gives an empty string and
// a single word gives itself.
std::string joinLines(const Words& words)
{
    std::string out;
    for (const char* w : words) {
        if (!out.empty())
            out += "\r\n";
        out += w;
    }
    return out;
}

// An explicit third argument overrides the compiled-in schema path.
std::string schemaPath(int argc, char** argv)
{
    if (argc > 3)
        return argv[3];
    return XIULAN_SCHEMA_FILE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: %s OUT.dat N [schema.sql]\n", argv[0]);
        return 2;
    }
    const std::filesystem::path target = argv[1];
    char* end = nullptr;
    const long long count = std::strtoll(argv[2], &end, 10);
    // Checking *end rejects trailing characters such as "10k". The upper limit also keeps span * i
    // in the date calculation well inside int64.
    if (*end != '\0' || count < 0 || count > 100000000) {
        std::fprintf(stderr, "N must be a whole number from 0 to 100000000\n");
        return 2;
    }
    // Never overwrites: a collection on disk might be someone's real one.
    if (std::filesystem::exists(target)) {
        std::fprintf(stderr, "%s exists; remove it first\n", target.c_str());
        return 1;
    }
    std::ifstream in(schemaPath(argc, argv));
    if (!in) {
        std::fprintf(stderr, "cannot read the schema file \"%s\"\n",
                     schemaPath(argc, argv).c_str());
        return 1;
    }
    std::stringstream schema;
    schema << in.rdbuf();

    const auto started = std::chrono::steady_clock::now();
    // All work goes into OUT.dat.new, and only a fully committed and closed file is renamed to the
    // target, so a failed run never leaves a partial OUT.dat. A leftover .new from an earlier
    // failed run is removed first, so the schema is applied to a fresh file.
    const std::filesystem::path temp = target.string() + ".new";
    std::filesystem::remove(temp);
    sqlite3* db = nullptr;
    if (sqlite3_open(temp.c_str(), &db) != SQLITE_OK) {
        std::fprintf(stderr, "cannot create %s\n", temp.c_str());
        sqlite3_close(db);
        return 1;
    }
    bool ok =
        check(db, sqlite3_exec(db, schema.str().c_str(), nullptr, nullptr, nullptr), "schema");
    // A throw-away file until the rename: no journal, no syncs, a large cache.
    ok = ok && check(db,
                     sqlite3_exec(db,
                                  "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                                  "PRAGMA cache_size=-262144; BEGIN;",
                                  nullptr, nullptr, nullptr),
                     "pragmas");

    // The fixed seed, together with the fixed insertion order, is what makes the same N and schema
    // always produce the same file.
    Random random(20260101);
    std::vector<Category> leaves;
    if (ok) {
        // Rows are linked by the ids SQLite assigns. Level-1 rows get fis1 = fis2 = 0, level-2
        // rows get fis1 = their level-1 id, and level-3 rows get both parent ids. Every row, at
        // any level, is also pushed into leaves, so items can be placed at any depth.
        Stmt addCategory(db, "INSERT INTO fl (fname, fis1, fis2) VALUES (?, ?, ?)");
        ok = addCategory.ok();
        const auto& all = families();
        for (std::size_t f = 0; ok && f < all.size(); ++f) {
            addCategory.text(1, all[f].name);
            addCategory.integer(2, 0);
            addCategory.integer(3, 0);
            ok = addCategory.run();
            const std::int64_t level1 = sqlite3_last_insert_rowid(db);
            leaves.push_back({level1, 0, 0, f});
            for (const auto& [name2, names3] : all[f].sub) {
                addCategory.text(1, name2);
                addCategory.integer(2, level1);
                addCategory.integer(3, 0);
                ok = ok && addCategory.run();
                const std::int64_t level2 = sqlite3_last_insert_rowid(db);
                leaves.push_back({level1, level2, 0, f});
                for (const char* name3 : names3) {
                    addCategory.text(1, name3);
                    addCategory.integer(2, level1);
                    addCategory.integer(3, level2);
                    ok = ok && addCategory.run();
                    leaves.push_back({level1, level2, sqlite3_last_insert_rowid(db), f});
                }
            }
        }
        // Runs once, after all category rows exist, copying each row's own id into pid.
        ok = ok &&
             check(db, sqlite3_exec(db, "UPDATE fl SET pid=id", nullptr, nullptr, nullptr), "pid");
    }

    if (ok) {
        Stmt addItem(db, "INSERT INTO cp (id, name, bh, sl, zt, gd, pj, cz, cc, zl, jz, xx, ad, "
                         "ud, f1, f2, f3, fj, del) "
                         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)");
        ok = addItem.ok();
        // Added between 2005 and mid-2026, in id order.
        const std::int64_t first = 1104537600;        // 2005-01-01
        const std::int64_t span = 1782777600 - first; // to 2026-06-30
        const std::int64_t last = first + span;
        const auto& all = families();
        std::string text;
        for (long long i = 0; ok && i < count; ++i) {
            const std::int64_t id = i + 1;
            // If the draw lands on a level-2 entry, a coin flip may redraw once. The redraw is
            // unrestricted and may land on level 1, 2 or 3 again.
            Category cat = leaves[random.below(leaves.size())];
            // Most items sit in a level-3 category; some only in level 2 or 1.
            if (cat.f3 == 0 && cat.f2 != 0 && random.chance(50))
                cat = leaves[random.below(leaves.size())];
            const Family& fam = all[cat.family];
            const char* era = random.pick(fam.eras);
            const char* craft = random.pick(fam.crafts);
            const char* motif = random.pick(fam.motifs);
            const char* kind = random.pick(fam.kinds);

            addItem.integer(1, id);
            // The name is era, craft, motif and kind concatenated with no separators, all taken
            // from the chosen family's lists.
            addItem.text(2, std::string(era) + craft + motif + kind);
            char number[32];
            // The year part is 2005..2026 and the serial is id modulo a million. For example, id
            // 1234567 ends in "-234567", the same as id 234567.
            std::snprintf(number, sizeof number, "%s-%04d-%06lld", fam.code,
                          int(2005 + random.below(22)), (long long)(id % 1000000));
            addItem.text(3, number);
            std::int64_t sl = 1;
            // Quantity mix: 80% get 1..5, 16% get 6..1000 and 4% get 0..99999999.
            const std::uint64_t r = random.below(100);
            if (r < 80)
                sl = random.between(1, 5);
            else if (r < 96)
                sl = random.between(6, 1000);
            else
                sl = random.between(0, 99999999);
            addItem.integer(4, sl);
            addItem.text(5, random.pick(Statuses));
            addItem.text(6, std::string("中国 ") + era);
            addItem.text(7, random.pick(Grades));
            addItem.text(8, random.pick(fam.materials));
            char size[96];
            char weight[48];
            // Random whole and tenth parts give values such as "直径 27.3 毫米" and "12.6 克" for small
            // items, or height and width in centimetres plus whole grams otherwise.
            if (fam.small) {
                std::snprintf(size, sizeof size, "直径 %d.%d 毫米", int(random.between(15, 45)),
                              int(random.below(10)));
                std::snprintf(weight, sizeof weight, "%d.%d 克", int(random.between(2, 30)),
                              int(random.below(10)));
            } else {
                std::snprintf(size, sizeof size, "高 %d.%d 厘米，宽 %d.%d 厘米",
                              int(random.between(5, 120)), int(random.below(10)),
                              int(random.between(3, 80)), int(random.below(10)));
                std::snprintf(weight, sizeof weight, "%d 克", int(random.between(20, 25000)));
            }
            addItem.text(9, size);
            addItem.text(10, weight);
            char value[48];
            // 70% get a rough price that is a multiple of 100, from 100 to 50000. The rest get 1.0
            // to 300.9 in units of 万元.
            if (random.chance(70))
                std::snprintf(value, sizeof value, "约 %d 元", int(random.between(1, 500)) * 100);
            else
                std::snprintf(value, sizeof value, "人民币 %d.%d 万元", int(random.between(1, 300)),
                              int(random.below(10)));
            addItem.text(11, value);
            text.clear();
            // Four to ten phrases, joined with full-width commas and ending with a full-width full
            // stop. Repeats are possible.
            const int phrases = int(random.between(4, 10));
            for (int p = 0; p < phrases; ++p) {
                text += random.pick(Phrases);
                text += p + 1 < phrases ? "，" : "。";
            }
            addItem.text(12, text);
            // Dates are spread evenly by position: i = 0 gets first, and i = count-1 gets first +
            // span, plus up to an hour of jitter. With count 3, i = 1 lands at first + span/2. A
            // single item uses first.
            const std::int64_t added =
                first + (count > 1 ? span * i / (count - 1) : 0) + std::int64_t(random.below(3600));
            std::int64_t updated = added;
            // 30% of items get an update time up to 400 days later, clamped so it does not pass
            // last.
            if (random.chance(30))
                updated = std::min(last, added + std::int64_t(random.below(400 * 86400)));
            int year = 0, month = 0;
            addItem.text(13, stamp(added, &year, &month));
            addItem.text(14, stamp(updated));
            addItem.integer(15, cat.f1);
            addItem.integer(16, cat.f2);
            addItem.integer(17, cat.f3);
            // Without attachments the field is just "|". Otherwise each entry is
            // "YYYYMM\id_name|", with names taken in rotation. For example, year 2010, month 3, id
            // 42, firstName 4 and three files give
            // "|201003\42_certificate.pdf|201003\42_base.jpg|201003\42_coin.jpg|".
            std::string fj = "|";
            if (random.chance(25)) {
                const std::size_t files = std::size_t(random.between(1, 3));
                const std::size_t firstName = random.below(AttachmentNames.size());
                for (std::size_t k = 0; k < files; ++k) {
                    char entry[96];
                    std::snprintf(entry, sizeof entry, "%04d%02d\\%lld_%s|", year, month,
                                  (long long)id,
                                  AttachmentNames[(firstName + k) % AttachmentNames.size()]);
                    fj += entry;
                }
            }
            addItem.text(18, fj);
            ok = addItem.run();
        }
    }

    if (ok) {
        // The word lists a collector would keep, one column per item field.
        Words names;
        for (const Family& f : families())
            for (const char* k : f.kinds)
                names.push_back(k);
        Words eras, materials;
        for (const Family& f : families()) {
            // Lists from all families are concatenated, so duplicates such as "宋代" (which appears
            // in two families) are kept.
            eras.insert(eras.end(), f.eras.begin(), f.eras.end());
            materials.insert(materials.end(), f.materials.begin(), f.materials.end());
        }
        // Ten lists fill dw0..dw9 in this order, and the remaining six columns are set to empty
        // strings by the SQL. The prefix list matches the family codes, and the size, weight and
        // value entries repeat the formats used above with the numbers left out.
        const std::array<std::string, 10> lists = {
            joinLines(names),
            joinLines({"CQ-", "YQ-", "QB-", "SH-", "TQ-", "WF-", "MQ-", "YP-"}),
            joinLines(StatusNames),
            joinLines(eras),
            joinLines(Grades),
            joinLines(materials),
            joinLines({"高  厘米", "直径  毫米", "长  厘米，宽  厘米"}),
            joinLines({"克", "千克"}),
            joinLines({"约  元", "人民币  万元"}),
            joinLines(Phrases)};
        Stmt addWords(db, "INSERT INTO dw (dw0, dw1, dw2, dw3, dw4, dw5, dw6, dw7, dw8, dw9, "
                          "dw10, dw11, dw12, dw13, dw14, dw15) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, '', '', '', '', '', '')");
        ok = addWords.ok();
        for (int c = 0; ok && c < 10; ++c)
            addWords.text(c + 1, lists[std::size_t(c)]);
        ok = ok && addWords.run();
    }

    // Commit and close run only if everything before succeeded. Close can succeed here because
    // each Stmt was finalized when its block ended.
    ok = ok && check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), "commit");
    ok = ok && check(db, sqlite3_close(db), "close");
    if (!ok) {
        sqlite3_close(db);
        std::filesystem::remove(temp);
        return 1;
    }
    std::filesystem::rename(temp, target);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // leaves.size() equals the number of category rows inserted, one entry having been pushed per
    // row.
    std::printf("%s: %lld items, %zu categories, %.1f s\n", target.c_str(), count, leaves.size(),
                seconds);
    return 0;
}
