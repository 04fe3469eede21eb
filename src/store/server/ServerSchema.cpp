/*
 * Holds schema version 1 as SQL text, plus the functions that read, make and check it. state tells
 * an empty database from one holding another program's tables or this program's tables at some
 * version. create runs the table script inside the caller's transaction and records the version.
 * createSearchIndexes adds the gram index and, where it can, the trigram indexes. openCheck turns
 * every state except Ready into a typed error.
 */
#include "store/server/ServerSchema.h"

#include "store/server/ServerConnection.h"

namespace ServerSchema {

namespace {

// Stored as schema_version in xiulan_meta by create and compared against it by state.
constexpr int Version = 1;

// Text columns are compared as the file compares them (byte order, ASCII
// folding in the search), so they use the "C" collation.
const char* const Tables = R"SQL(
CREATE TABLE xiulan_meta (key text PRIMARY KEY, value text NOT NULL);
-- Every one- and two-character piece of a text: the index of the short
-- keywords, which trigrams cannot serve.
CREATE FUNCTION xiulan_grams(t text) RETURNS text[] LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$
    SELECT coalesce(array_agg(DISTINCT substr(t, i, n)), '{}')
    FROM generate_series(1, length(t)) AS i, (VALUES (1), (2)) AS k (n)
    WHERE i + n - 1 <= length(t)
$$;

CREATE TABLE fl (
    id bigserial PRIMARY KEY,
    pid bigint NOT NULL DEFAULT 0,
    fname text COLLATE "C" NOT NULL DEFAULT '',
    fis1 bigint NOT NULL DEFAULT 0,
    fis2 bigint NOT NULL DEFAULT 0,
    version bigint NOT NULL DEFAULT 1
);
CREATE INDEX fl_parent ON fl (fis1, fis2, pid);
CREATE TABLE cp (
    id bigserial PRIMARY KEY,
    name text COLLATE "C" NOT NULL DEFAULT '',
    bh text COLLATE "C" NOT NULL DEFAULT '',
    sl bigint NOT NULL DEFAULT 0,
    zt text COLLATE "C" NOT NULL DEFAULT '',
    gd text COLLATE "C" NOT NULL DEFAULT '',
    pj text COLLATE "C" NOT NULL DEFAULT '',
    cz text COLLATE "C" NOT NULL DEFAULT '',
    cc text COLLATE "C" NOT NULL DEFAULT '',
    zl text COLLATE "C" NOT NULL DEFAULT '',
    jz text COLLATE "C" NOT NULL DEFAULT '',
    xx text COLLATE "C" NOT NULL DEFAULT '',
    ad text COLLATE "C" NOT NULL DEFAULT '',
    ud text COLLATE "C" NOT NULL DEFAULT '',
    f1 bigint NOT NULL DEFAULT 0,
    f2 bigint NOT NULL DEFAULT 0,
    f3 bigint NOT NULL DEFAULT 0,
    fj text COLLATE "C" NOT NULL DEFAULT '|',
    del bigint NOT NULL DEFAULT 0,
    version bigint NOT NULL DEFAULT 1,
    -- Kept beside the name so that its index is checked without making them again.
    name_grams text[] GENERATED ALWAYS AS (xiulan_grams(lower(name))) STORED,
    -- Where the change counter (below) stood when the row was last written.
    changed bigint NOT NULL DEFAULT 0
);
CREATE INDEX cp_changed ON cp (changed);
CREATE INDEX cp_ud ON cp (ud, id) WHERE del = 0;
CREATE INDEX cp_sl ON cp (sl, id) WHERE del = 0;
CREATE INDEX cp_cat ON cp (f1, f2, f3) WHERE del = 0;
CREATE INDEX cp_bh ON cp (bh) WHERE del = 0 AND bh <> '';
-- The number of live items, kept by the triggers below: the search of
-- every item counts without reading a million rows.
CREATE TABLE xiulan_count (one boolean PRIMARY KEY DEFAULT true CHECK (one), live bigint NOT NULL);
INSERT INTO xiulan_count (live) VALUES (0);
CREATE TABLE dw (
    id bigserial PRIMARY KEY,
    dw0 text NOT NULL DEFAULT '', dw1 text NOT NULL DEFAULT '',
    dw2 text NOT NULL DEFAULT '', dw3 text NOT NULL DEFAULT '',
    dw4 text NOT NULL DEFAULT '', dw5 text NOT NULL DEFAULT '',
    dw6 text NOT NULL DEFAULT '', dw7 text NOT NULL DEFAULT '',
    dw8 text NOT NULL DEFAULT '', dw9 text NOT NULL DEFAULT '',
    dw10 text NOT NULL DEFAULT '', dw11 text NOT NULL DEFAULT '',
    dw12 text NOT NULL DEFAULT '', dw13 text NOT NULL DEFAULT '',
    dw14 text NOT NULL DEFAULT '', dw15 text NOT NULL DEFAULT '',
    version bigint NOT NULL DEFAULT 1
);
-- An attachment: its stored name (as in an item's fj), size and SHA-256,
-- and its bytes in chunks, so no file is ever read whole into memory.
CREATE TABLE attachment (
    name text COLLATE "C" PRIMARY KEY,
    size bigint NOT NULL,
    sha256 text NOT NULL
);
CREATE TABLE attachment_chunk (
    name text COLLATE "C" NOT NULL REFERENCES attachment (name) ON DELETE CASCADE,
    seq integer NOT NULL,
    data bytea NOT NULL,
    PRIMARY KEY (name, seq)
);

-- Every change raises the row's version: a save names the version its edit
-- began from, and finds out so whether another cataloguer came first.
CREATE FUNCTION xiulan_next_version() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.version := OLD.version + 1;
    RETURN NEW;
END $$;
CREATE TRIGGER cp_version BEFORE UPDATE ON cp FOR EACH ROW EXECUTE FUNCTION xiulan_next_version();
CREATE TRIGGER fl_version BEFORE UPDATE ON fl FOR EACH ROW EXECUTE FUNCTION xiulan_next_version();
CREATE TRIGGER dw_version BEFORE UPDATE ON dw FOR EACH ROW EXECUTE FUNCTION xiulan_next_version();

-- The ids a statement changed, sent when its transaction commits; a large
-- statement sends "*" (a notice carries at most 8000 bytes).
CREATE FUNCTION xiulan_items_changed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    ids text;
    n bigint;
BEGIN
    SELECT count(*), string_agg(id::text, ',') INTO n, ids FROM (SELECT id FROM changed LIMIT 501) AS c;
    IF n > 0 THEN
        PERFORM pg_notify('xiulan_items', CASE WHEN n > 500 THEN '*' ELSE ids END);
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER cp_added AFTER INSERT ON cp REFERENCING NEW TABLE AS changed
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_items_changed();
CREATE TRIGGER cp_updated AFTER UPDATE ON cp REFERENCING NEW TABLE AS changed
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_items_changed();
CREATE TRIGGER cp_deleted AFTER DELETE ON cp REFERENCING OLD TABLE AS changed
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_items_changed();
CREATE FUNCTION xiulan_count_changed() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    delta bigint;
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT count(*) INTO delta FROM changed WHERE del = 0;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT -count(*) INTO delta FROM changed WHERE del = 0;
    ELSE
        SELECT (SELECT count(*) FROM changed WHERE del = 0) - (SELECT count(*) FROM before WHERE del = 0)
            INTO delta;
    END IF;
    -- Most writes leave the number as it is and never wait for the row.
    IF delta <> 0 THEN
        UPDATE xiulan_count SET live = live + delta;
    END IF;
    RETURN NULL;
END $$;
CREATE TRIGGER cp_count_added AFTER INSERT ON cp REFERENCING NEW TABLE AS changed
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_count_changed();
CREATE TRIGGER cp_count_updated AFTER UPDATE ON cp REFERENCING OLD TABLE AS before NEW TABLE AS changed
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_count_changed();
CREATE TRIGGER cp_count_deleted AFTER DELETE ON cp REFERENCING OLD TABLE AS changed
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_count_changed();
CREATE FUNCTION xiulan_table_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM pg_notify(TG_ARGV[0], '');
    RETURN NULL;
END $$;
CREATE TRIGGER fl_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON fl
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_table_changed('xiulan_categories');
CREATE TRIGGER dw_changed AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON dw
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_table_changed('xiulan_dictionary');

-- Drawn by every statement that changes the collection, so that a copy of
-- it can tell in one read that nothing changed since it was last in step.
-- A sequence never makes one writer wait for another.
CREATE SEQUENCE xiulan_changes;
CREATE FUNCTION xiulan_note_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    PERFORM nextval('xiulan_changes');
    RETURN NULL;
END $$;
CREATE TRIGGER cp_noted AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON cp
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_note_change();
CREATE TRIGGER fl_noted AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON fl
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_note_change();
CREATE TRIGGER dw_noted AFTER INSERT OR UPDATE OR DELETE OR TRUNCATE ON dw
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_note_change();

-- Each item written, and each one deleted, draws from the same counter, so a
-- copy last in step at a number asks for what changed after it, not for
-- sums over every item.
CREATE FUNCTION xiulan_row_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    NEW.changed := nextval('xiulan_changes');
    RETURN NEW;
END $$;
CREATE TRIGGER cp_changed BEFORE INSERT OR UPDATE ON cp
    FOR EACH ROW EXECUTE FUNCTION xiulan_row_changed();
CREATE TABLE xiulan_gone (id bigint PRIMARY KEY, changed bigint NOT NULL);
CREATE INDEX xiulan_gone_changed ON xiulan_gone (changed);
CREATE FUNCTION xiulan_rows_gone() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    INSERT INTO xiulan_gone (id, changed) SELECT id, nextval('xiulan_changes') FROM changed
        ON CONFLICT (id) DO UPDATE SET changed = EXCLUDED.changed;
    RETURN NULL;
END $$;
CREATE TRIGGER cp_gone AFTER DELETE ON cp REFERENCING OLD TABLE AS changed
    FOR EACH STATEMENT EXECUTE FUNCTION xiulan_rows_gone();

-- Roles the server's administrator made (see docs/server.md) get their rights.
DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'xiulan_reader') THEN
        GRANT SELECT ON xiulan_meta, xiulan_count, fl, cp, dw, attachment, attachment_chunk, xiulan_gone TO xiulan_reader;
        -- A download reads where the id counters stand.
        GRANT SELECT ON SEQUENCE fl_id_seq, cp_id_seq, dw_id_seq, xiulan_changes TO xiulan_reader;
    END IF;
    IF EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'xiulan_editor') THEN
        GRANT SELECT ON xiulan_meta TO xiulan_editor;
        GRANT SELECT, UPDATE ON xiulan_count TO xiulan_editor;
        GRANT SELECT, INSERT, UPDATE, DELETE ON fl, cp, dw, attachment, attachment_chunk TO xiulan_editor;
        GRANT SELECT, INSERT, UPDATE ON xiulan_gone TO xiulan_editor;
        GRANT USAGE, SELECT ON SEQUENCE fl_id_seq, cp_id_seq, dw_id_seq, xiulan_changes TO xiulan_editor;
    END IF;
END $$;
)SQL";

// The contains search of the two fields searched most often narrows by
// trigrams when the server has pg_trgm; without it the search reads the table.
const char* const ShortIndexes = R"SQL(
CREATE INDEX cp_name_short ON cp USING gin (name_grams);
)SQL";
// IF NOT EXISTS reuses a pg_trgm that is already installed. The indexes are built on lower(name)
// and lower(bh), so only a search written against those same expressions can use them.
const char* const TrigramIndexes = R"SQL(
CREATE EXTENSION IF NOT EXISTS pg_trgm;
CREATE INDEX cp_name_grams ON cp USING gin (lower(name) gin_trgm_ops);
CREATE INDEX cp_bh_grams ON cp USING gin (lower(bh) gin_trgm_ops);
)SQL";

} // namespace

int currentVersion()
{
    return Version;
}

// One query with to_regclass answers for both tables, because to_regclass gives NULL for a missing
// table instead of failing. The booleans come back in text form as "t" or "f".
bool state(ServerConnection& conn, State* out, int* version, StoreError* error)
{
    ServerRows rows;
    if (!conn.query(QStringLiteral("SELECT to_regclass('xiulan_meta') IS NOT NULL, "
                                   "to_regclass('cp') IS NOT NULL"),
                    {}, &rows, error))
        return false;
    *version = 0;
    // If xiulan_meta is missing but cp exists, the tables belong to some other program and produce
    // NotEmpty. If neither table exists, the database is Empty.
    if (rows.text(0, 0) != QLatin1String("t")) {
        if (rows.text(0, 1) == QLatin1String("t")) {
            // Tables of some other program: never written over.
            StoreError::server(StoreError::Kind::NotEmpty, QStringLiteral("cp")).reportTo(error);
            return false;
        }
        *out = State::Empty;
        return true;
    }
    // A missing schema_version row counts as version 0, which makes the state Older. A stored "2"
    // would compare above Version and give Newer.
    if (!conn.query(QStringLiteral("SELECT value FROM xiulan_meta WHERE key = 'schema_version'"),
                    {}, &rows, error))
        return false;
    *version = rows.count() ? rows.text(0, 0).toInt() : 0;
    *out = *version == Version ? State::Ready : (*version > Version ? State::Newer : State::Older);
    return true;
}

// The script makes every table, trigger and grant. It includes one trigger per table that sets
// version to OLD.version + 1, whatever value the UPDATE tried to set. xiulan_changes numbers each
// written cp row in its changed column, and numbers each deleted id in xiulan_gone, where a
// repeated delete replaces the earlier number.
bool create(ServerConnection& conn, StoreError* error)
{
    // Passed as a single exec, because the script holds many statements and no bound values. On
    // each cp statement, the notify trigger reads at most 501 changed ids: up to 500 are sent
    // joined by commas, and 501 means more than 500 exist, which sends "*".
    if (!conn.exec(QString::fromUtf8(Tables), error))
        return false;
    // The count trigger adds the change in live rows per statement. For example, an UPDATE that
    // sets del from 0 to 1 on 3 rows gives 0 - 3 = -3. Rows that leave del unchanged give 0, and
    // then xiulan_count is not touched.
    return conn.query(QStringLiteral("INSERT INTO xiulan_meta (key, value) VALUES "
                                     "('schema_version', $1)"),
                      {Version}, error);
}

bool createSearchIndexes(ServerConnection& conn, StoreError* error)
{
    // name_grams holds every one- and two-character piece of lower(name). For "abc", positions 1
    // to 3 with lengths 1 and 2, kept while i + n - 1 <= 3, give a, b, c, ab and bc. An empty name
    // produces no series rows, and coalesce turns the resulting NULL into an empty array.
    if (!conn.exec(QString::fromUtf8(ShortIndexes), error))
        return false;
    // The extension may be missing or not ours to create: the longer
    // keywords then read the table.
    if (!conn.exec(QStringLiteral("SAVEPOINT grams"), error))
        return false;
    // The error is not reported here. In PostgreSQL a failed statement leaves the transaction
    // aborted, and rolling back to the savepoint undoes whatever part of the extension or indexes
    // was made and lets the caller's transaction go on.
    if (conn.exec(QString::fromUtf8(TrigramIndexes), nullptr))
        return conn.exec(QStringLiteral("RELEASE SAVEPOINT grams"), error);
    // When the trigram step fails but the rollback to the savepoint succeeds, the function still
    // returns true, and only the short-keyword index stays.
    return conn.exec(QStringLiteral("ROLLBACK TO SAVEPOINT grams"), error);
}

bool openCheck(ServerConnection& conn, StoreError* error)
{
    State s = State::Empty;
    int version = 0;
    if (!state(conn, &s, &version, error))
        return false;
    switch (s) {
    case State::Ready:
        return true;
    case State::Empty:
        // An empty database is reported with SQLSTATE 42P01 (undefined_table) on cp, the same
        // error a query on the missing table would give.
        StoreError::fromServer(QStringLiteral("42P01"), QStringLiteral("cp")).reportTo(error);
        return false;
    case State::Newer:
        StoreError::newerVersion(version, Version).reportTo(error);
        return false;
    case State::Older:
        // Version 1 is the first; later versions add their steps here, one
        // transaction each.
        StoreError::newerVersion(version, Version).reportTo(error);
        return false;
    }
    // Reached only for a value outside the four states handled above.
    return false;
}

} // namespace ServerSchema
