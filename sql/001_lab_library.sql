-- NIVARO Downloader: the lab library on a PostgreSQL server, schema version 1.
--
-- The program runs each file of this folder in turn, in one transaction, on a server whose
-- schema is older (nivaro-cli library copy --to, library sync), then sets the version in
-- nivaro.schema_version; a server of a newer version is refused, never changed. A DBA may read
-- and run them by hand in the same order.
--
-- Every PC keeps its own SQLite library and sends here what the server lacks; nothing here is
-- ever changed or removed by the program, only added. Texts are as the PCs wrote them.

CREATE SCHEMA nivaro;

-- The version of this schema and the id of this lab library (a PC that synced with another
-- server sends everything again).
CREATE TABLE nivaro.schema_version (
    version integer NOT NULL,
    library_id text NOT NULL
);
INSERT INTO nivaro.schema_version (version, library_id)
    VALUES (0, md5(random()::text || clock_timestamp()::text));

-- A dataset as received: its instrument, its start, the hash of its lines and the lines.
CREATE TABLE nivaro.datasets (
    id bigserial PRIMARY KEY,
    serial text NOT NULL,
    start_time text NOT NULL,
    lines_hash text NOT NULL,
    lines text NOT NULL,
    first_seen text NOT NULL,  -- UTC, as the PC that sent it first recorded it
    UNIQUE (serial, start_time, lines_hash)
);

-- Where a dataset came from: a capture file and when it was downloaded.
CREATE TABLE nivaro.sources (
    id bigserial PRIMARY KEY,
    dataset_id bigint NOT NULL REFERENCES nivaro.datasets (id),
    file text NOT NULL,
    downloaded_at text NOT NULL,
    UNIQUE (dataset_id, file, downloaded_at)
);

-- Every change of a dataset on every PC. uid is the row's id, made where it was written; seq is
-- the server's order, which decides the value in effect of a key (its last row).
CREATE TABLE nivaro.history (
    seq bigserial PRIMARY KEY,
    uid text NOT NULL UNIQUE,
    dataset_id bigint NOT NULL REFERENCES nivaro.datasets (id),
    changed_at text NOT NULL,    -- UTC, "YYYY-MM-DDTHH:MM:SSZ"
    local_offset text NOT NULL,  -- the PC's offset from UTC then
    changed_by text NOT NULL,    -- the PC's user
    computer text NOT NULL,
    key text NOT NULL,
    before text NOT NULL,
    after text NOT NULL,
    reason text NOT NULL,
    sent_by text NOT NULL DEFAULT current_user,  -- the server account that sent it
    sent_at timestamptz NOT NULL DEFAULT now()
);
CREATE INDEX history_by_dataset ON nivaro.history (dataset_id, key, seq);

-- Two roles: nivaro_writer may add, nivaro_reader may only read. Give each person's login one
-- of them:  CREATE ROLE alice LOGIN IN ROLE nivaro_writer;
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'nivaro_reader') THEN
        CREATE ROLE nivaro_reader NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'nivaro_writer') THEN
        CREATE ROLE nivaro_writer NOLOGIN;
    END IF;
END
$$;
GRANT USAGE ON SCHEMA nivaro TO nivaro_reader, nivaro_writer;
GRANT SELECT ON ALL TABLES IN SCHEMA nivaro TO nivaro_reader, nivaro_writer;
GRANT INSERT ON nivaro.datasets, nivaro.sources, nivaro.history TO nivaro_writer;
GRANT USAGE ON ALL SEQUENCES IN SCHEMA nivaro TO nivaro_writer;
