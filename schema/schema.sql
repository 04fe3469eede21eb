-- Empty collection database. The program never creates tables; the build makes
-- Data/db.dat from this file.
PRAGMA user_version = 1;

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
