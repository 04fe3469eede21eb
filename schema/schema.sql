-- Empty collection database. The program never creates tables; the build makes
-- Data/db.dat from this file.
PRAGMA user_version = 3;

CREATE TABLE fl (
    id    INTEGER PRIMARY KEY AUTOINCREMENT,
    pid   INTEGER NOT NULL DEFAULT 0,
    fname TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    fis1  INTEGER NOT NULL DEFAULT 0,
    fis2  INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX fl_parent ON fl (fis1, fis2, pid);

CREATE TABLE cp (
    id   INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    bh   TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    sl   INTEGER NOT NULL DEFAULT 0,
    zt   TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    gd   TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    pj   TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    cz   TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    cc   TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    zl   TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    jz   TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    xx   TEXT    NOT NULL DEFAULT '' COLLATE NOCASE,
    ad   TEXT    NOT NULL DEFAULT '',
    ud   TEXT    NOT NULL DEFAULT '',
    f1   INTEGER NOT NULL DEFAULT 0,
    f2   INTEGER NOT NULL DEFAULT 0,
    f3   INTEGER NOT NULL DEFAULT 0,
    fj   TEXT    NOT NULL DEFAULT '|',
    del  INTEGER NOT NULL DEFAULT 0
);
-- Sort orders and category filters of the search. Each ends with del so that
-- the id list of a search is read from the index alone: without it every
-- search reads every row of the table just to test del=0.
CREATE INDEX cp_live ON cp (id, del);
CREATE INDEX cp_ud ON cp (ud, id, del);
CREATE INDEX cp_sl ON cp (sl, id, del);
CREATE INDEX cp_cat ON cp (f1, f2, f3, del);
-- The rows a search leaves out (none, unless another program marked some):
-- the unfiltered search counts cp and takes these away, without reading rows.
CREATE INDEX cp_gone ON cp (id) WHERE del<>0;
-- Finds an item by its 自定义编号 (an import's duplicates).
CREATE INDEX cp_bh ON cp (bh) WHERE del=0 AND bh<>'';

-- The text index of the contains search, kept current by the triggers for
-- every program that writes cp. Each text field gives one token per character
-- position: a letter naming the field and the hex of the two characters that
-- start there, folded like LIKE folds. The search narrows the rows with it and
-- still checks them with LIKE. The program writes these texts exactly so
-- (src/store/SearchIndex.cpp) and trusts the index only while they match.
CREATE TABLE cp_seq (i INTEGER PRIMARY KEY);
CREATE VIEW cp_grams AS SELECT id,
    coalesce((SELECT group_concat('g' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(name) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '') || ' ' ||
    coalesce((SELECT group_concat('h' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(bh) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '') || ' ' ||
    coalesce((SELECT group_concat('i' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(zt) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '') || ' ' ||
    coalesce((SELECT group_concat('j' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(gd) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '') || ' ' ||
    coalesce((SELECT group_concat('k' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(pj) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '') || ' ' ||
    coalesce((SELECT group_concat('l' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(cz) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '') || ' ' ||
    coalesce((SELECT group_concat('m' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(cc) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '') || ' ' ||
    coalesce((SELECT group_concat('n' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(zl) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '') || ' ' ||
    coalesce((SELECT group_concat('o' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(jz) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '') || ' ' ||
    coalesce((SELECT group_concat('p' || hex(substr(w.c, r.i + 1, 2)), ' ') FROM (SELECT substr(t, q.i * 256 + 1, 257) AS c, length(t) - q.i * 256 AS n FROM (SELECT lower(xx) AS t), cp_seq AS q WHERE q.i < (length(t) + 255) / 256 LIMIT -1) AS w, cp_seq AS r WHERE r.i < min(w.n, 256)), '')
    AS g FROM cp;
CREATE VIRTUAL TABLE cp_fts USING fts5(g, content='cp_grams', content_rowid='id', tokenize='unicode61', detail=none, columnsize=0);
CREATE TRIGGER cp_fts_insert AFTER INSERT ON cp BEGIN
    INSERT OR IGNORE INTO cp_seq (i) SELECT m.have + j.key FROM (SELECT max(length(lower(new.name)), length(lower(new.bh)), length(lower(new.zt)), length(lower(new.gd)), length(lower(new.pj)), length(lower(new.cz)), length(lower(new.cc)), length(lower(new.zl)), length(lower(new.jz)), length(lower(new.xx))) AS n, coalesce((SELECT max(i) + 1 FROM cp_seq), 0) AS have LIMIT -1) AS m, json_each('[' || rtrim(replace(hex(zeroblob(max(m.n - m.have, 0))), '00', '0,'), ',') || ']') AS j;
    INSERT INTO cp_fts (rowid, g) SELECT id, g FROM cp_grams WHERE id = new.id;
END;
CREATE TRIGGER cp_fts_delete BEFORE DELETE ON cp BEGIN
    INSERT INTO cp_fts (cp_fts, rowid, g) SELECT 'delete', id, g FROM cp_grams WHERE id = old.id;
END;
CREATE TRIGGER cp_fts_unindex BEFORE UPDATE OF id, name, bh, zt, gd, pj, cz, cc, zl, jz, xx ON cp BEGIN
    INSERT INTO cp_fts (cp_fts, rowid, g) SELECT 'delete', id, g FROM cp_grams WHERE id = old.id;
END;
CREATE TRIGGER cp_fts_reindex AFTER UPDATE OF id, name, bh, zt, gd, pj, cz, cc, zl, jz, xx ON cp BEGIN
    INSERT OR IGNORE INTO cp_seq (i) SELECT m.have + j.key FROM (SELECT max(length(lower(new.name)), length(lower(new.bh)), length(lower(new.zt)), length(lower(new.gd)), length(lower(new.pj)), length(lower(new.cz)), length(lower(new.cc)), length(lower(new.zl)), length(lower(new.jz)), length(lower(new.xx))) AS n, coalesce((SELECT max(i) + 1 FROM cp_seq), 0) AS have LIMIT -1) AS m, json_each('[' || rtrim(replace(hex(zeroblob(max(m.n - m.have, 0))), '00', '0,'), ',') || ']') AS j;
    INSERT INTO cp_fts (rowid, g) SELECT id, g FROM cp_grams WHERE id = new.id;
END;

CREATE TABLE dw (
    id   INTEGER PRIMARY KEY AUTOINCREMENT,
    dw0  TEXT NOT NULL DEFAULT '', dw1  TEXT NOT NULL DEFAULT '',
    dw2  TEXT NOT NULL DEFAULT '', dw3  TEXT NOT NULL DEFAULT '',
    dw4  TEXT NOT NULL DEFAULT '', dw5  TEXT NOT NULL DEFAULT '',
    dw6  TEXT NOT NULL DEFAULT '', dw7  TEXT NOT NULL DEFAULT '',
    dw8  TEXT NOT NULL DEFAULT '', dw9  TEXT NOT NULL DEFAULT '',
    dw10 TEXT NOT NULL DEFAULT '', dw11 TEXT NOT NULL DEFAULT '',
    dw12 TEXT NOT NULL DEFAULT '', dw13 TEXT NOT NULL DEFAULT '',
    dw14 TEXT NOT NULL DEFAULT '', dw15 TEXT NOT NULL DEFAULT ''
);
