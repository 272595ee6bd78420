-- Тальвира: резервная копия каталога
SET NAMES cp1251;
SET SESSION sql_mode = 'NO_AUTO_VALUE_ON_ZERO';
SET FOREIGN_KEY_CHECKS = 0;

DROP TABLE IF EXISTS `documents`;
CREATE TABLE `documents` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `caption` varchar(1000) DEFAULT NULL,
  `fnum` varchar(50) DEFAULT NULL,
  `onum` varchar(50) DEFAULT NULL,
  `dnum` varchar(50) DEFAULT NULL,
  `list` int(11) DEFAULT NULL,
  `list_end` varchar(50) DEFAULT NULL,
  `fond_id` int(11) DEFAULT NULL,
  `opis_id` int(11) DEFAULT NULL,
  `unit_id` int(11) DEFAULT NULL,
  `media_type` int(11) DEFAULT NULL,
  `side` int(11) DEFAULT NULL,
  `date_func` char(1) DEFAULT NULL,
  `year` int(11) DEFAULT NULL,
  `month` int(11) DEFAULT NULL,
  `day` int(11) DEFAULT NULL,
  `date` date DEFAULT NULL,
  `custom_date` varchar(100) DEFAULT NULL,
  `author` varchar(255) DEFAULT NULL,
  `location` varchar(255) DEFAULT NULL,
  `shot_count` int(11) DEFAULT NULL,
  `annotation` text DEFAULT NULL,
  `notes` text DEFAULT NULL,
  `topic_list` text DEFAULT NULL,
  `topics` int(11) DEFAULT NULL,
  `create_date` date DEFAULT NULL,
  `file` int(11) DEFAULT NULL,
  `doctype` int(11) DEFAULT NULL,
  `building` varchar(100) DEFAULT NULL,
  `storage` varchar(20) DEFAULT NULL,
  `stellage` int(11) DEFAULT NULL,
  `locker` int(11) DEFAULT NULL,
  `shelf` int(11) DEFAULT NULL,
  `box` int(11) DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_fond_id` (`fond_id`),
  KEY `idx_opis_id` (`opis_id`),
  KEY `idx_unit_id` (`unit_id`),
  KEY `idx_fnum` (`fnum`),
  KEY `idx_fond_order` (`fond_id`,`fnum`),
  KEY `idx_shelf` (`fnum`,`onum`,`opis_id`,`unit_id`,`dnum`),
  KEY `idx_year` (`year`),
  KEY `idx_file` (`file`)
) DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `documents` DISABLE KEYS;
ALTER TABLE `documents` ENABLE KEYS;

DROP TABLE IF EXISTS `photos`;
CREATE TABLE `photos` (
  `doc_id` int(11) NOT NULL,
  `image` longblob DEFAULT NULL,
  `thumb` mediumblob DEFAULT NULL,
  PRIMARY KEY (`doc_id`)
) DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `photos` DISABLE KEYS;
ALTER TABLE `photos` ENABLE KEYS;

DROP TABLE IF EXISTS `publications`;
CREATE TABLE `publications` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `doc_id` int(11) NOT NULL,
  `p_date` date DEFAULT NULL,
  `publication` varchar(255) DEFAULT NULL,
  `notes` varchar(255) DEFAULT NULL,
  PRIMARY KEY (`id`),
  KEY `idx_doc_id` (`doc_id`)
) DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `publications` DISABLE KEYS;
ALTER TABLE `publications` ENABLE KEYS;

DROP TABLE IF EXISTS `settings`;
CREATE TABLE `settings` (
  `name` varchar(50) NOT NULL,
  `value` varchar(255) DEFAULT NULL,
  UNIQUE KEY `idx_name` (`name`)
) DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `settings` DISABLE KEYS;
ALTER TABLE `settings` ENABLE KEYS;

DROP TABLE IF EXISTS `topics`;
CREATE TABLE `topics` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `topic` varchar(255) NOT NULL,
  `parent_id` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `idx_parent_id` (`parent_id`)
) DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `topics` DISABLE KEYS;
ALTER TABLE `topics` ENABLE KEYS;

SET FOREIGN_KEY_CHECKS = 1;
-- Конец резервной копии
