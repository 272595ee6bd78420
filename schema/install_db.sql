-- Talvira: the catalogue's tables. Run statement by statement against a new database.
-- On a server the tables are InnoDB, each with a primary key, as a Galera cluster needs them to
-- replicate every row to every node. The program's embedded server runs without InnoDB and
-- makes these tables with its own engine (Aria).

CREATE TABLE IF NOT EXISTS documents (
  id          INT NOT NULL AUTO_INCREMENT,
  caption     VARCHAR(1000) NULL,
  fnum        VARCHAR(50) NULL,
  onum        VARCHAR(50) NULL,
  dnum        VARCHAR(50) NULL,
  list        INT NULL,
  list_end    VARCHAR(50) NULL,
  fond_id     INT NULL,
  opis_id     INT NULL,
  unit_id     INT NULL,
  media_type  INT NULL,
  side        INT NULL,
  date_func   CHAR(1) NULL,
  year        INT NULL,
  month       INT NULL,
  day         INT NULL,
  date        DATE NULL,
  custom_date VARCHAR(100) NULL,
  author      VARCHAR(255) NULL,
  location    VARCHAR(255) NULL,
  shot_count  INT NULL,
  annotation  TEXT NULL,
  notes       TEXT NULL,
  topic_list  TEXT NULL,
  topics      INT NULL,
  create_date DATE NULL,
  file        INT NULL,
  doctype     INT NULL,
  building    VARCHAR(100) NULL,
  storage     VARCHAR(20) NULL,
  stellage    INT NULL,
  locker      INT NULL,
  shelf       INT NULL,
  box         INT NULL,
  PRIMARY KEY (id),
  KEY idx_fond_id (fond_id),
  KEY idx_opis_id (opis_id),
  KEY idx_unit_id (unit_id),
  KEY idx_fnum (fnum),
  KEY idx_fond_order (fond_id, fnum),
  KEY idx_shelf (fnum, onum, opis_id, unit_id, dnum),
  KEY idx_year (year),
  KEY idx_file (file)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;

-- One image pair per document: the full image and its thumbnail.
CREATE TABLE IF NOT EXISTS photos (
  doc_id INT NOT NULL,
  image  LONGBLOB NULL,
  thumb  MEDIUMBLOB NULL,
  PRIMARY KEY (doc_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;

CREATE TABLE IF NOT EXISTS publications (
  id          INT NOT NULL AUTO_INCREMENT,
  doc_id      INT NOT NULL,
  p_date      DATE NULL,
  publication VARCHAR(255) NULL,
  notes       VARCHAR(255) NULL,
  PRIMARY KEY (id),
  KEY idx_doc_id (doc_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;

CREATE TABLE IF NOT EXISTS topics (
  id        INT NOT NULL AUTO_INCREMENT,
  topic     VARCHAR(255) NOT NULL,
  parent_id INT NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  KEY idx_parent_id (parent_id)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;

CREATE TABLE IF NOT EXISTS settings (
  name  VARCHAR(50) NOT NULL,
  value VARCHAR(255) NULL,
  PRIMARY KEY (name)
) ENGINE=InnoDB DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
