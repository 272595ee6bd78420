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
  KEY `idx_fnum` (`fnum`)
) AUTO_INCREMENT=4 DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `documents` DISABLE KEYS;
INSERT INTO `documents` (`id`,`caption`,`fnum`,`onum`,`dnum`,`list`,`list_end`,`fond_id`,`opis_id`,`unit_id`,`media_type`,`side`,`date_func`,`year`,`month`,`day`,`date`,`custom_date`,`author`,`location`,`shot_count`,`annotation`,`notes`,`topic_list`,`topics`,`create_date`,`file`,`doctype`,`building`,`storage`,`stellage`,`locker`,`shelf`,`box`) VALUES
(1,'Парад; \"кавычки\" и \'апострофы\' \\ обратная черта -- не комментарий /* и это */','Р-1','1','2а',1,NULL,1,1,2,NULL,NULL,NULL,1945,5,9,'1945-05-09',NULL,'Ёлкин Щ. Ъ.',NULL,NULL,'Строка 1\nСтрока 2\r\nТаб	конец\\',NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL),
(2,'Второй # тоже не комментарий','Р-1','1','3',NULL,NULL,1,1,3,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL),
(3,'Без изображения','7','2','1',4,NULL,2,1,1,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL,NULL);
ALTER TABLE `documents` ENABLE KEYS;

DROP TABLE IF EXISTS `photos`;
CREATE TABLE `photos` (
  `doc_id` int(11) NOT NULL,
  `image` longblob DEFAULT NULL,
  `thumb` mediumblob DEFAULT NULL,
  PRIMARY KEY (`doc_id`)
) DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `photos` DISABLE KEYS;
INSERT INTO `photos` (`doc_id`,`image`,`thumb`) VALUES
(1,0x00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9,0x0001273B5C220A0D1A00);
UPDATE `photos` SET `image`=CONCAT(`image`,0xC7CED5DCE3EAF1F8040B121920272E353C434A51585F666D747B828990979EA5) WHERE `doc_id`=1;
UPDATE `photos` SET `image`=CONCAT(`image`,0x939AA1A8AFB6BDC4CBD2D9E0E7EEF501080F161D242B323940474E555C636A71) WHERE `doc_id`=1;
INSERT INTO `photos` (`doc_id`,`image`,`thumb`) VALUES
(2,0x00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9,'');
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
) AUTO_INCREMENT=2 DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `publications` DISABLE KEYS;
INSERT INTO `publications` (`id`,`doc_id`,`p_date`,`publication`,`notes`) VALUES
(1,1,'1961-04-12','«Правда», №1',NULL);
ALTER TABLE `publications` ENABLE KEYS;

DROP TABLE IF EXISTS `settings`;
CREATE TABLE `settings` (
  `name` varchar(50) NOT NULL,
  `value` varchar(255) DEFAULT NULL,
  UNIQUE KEY `idx_name` (`name`)
) DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `settings` DISABLE KEYS;
INSERT INTO `settings` (`name`,`value`) VALUES
('format','1'),
('password','Пароль-1'),
('quality','80');
ALTER TABLE `settings` ENABLE KEYS;

DROP TABLE IF EXISTS `topics`;
CREATE TABLE `topics` (
  `id` int(11) NOT NULL AUTO_INCREMENT,
  `topic` varchar(255) NOT NULL,
  `parent_id` int(11) NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `idx_parent_id` (`parent_id`)
) AUTO_INCREMENT=3 DEFAULT CHARSET=cp1251 COLLATE=cp1251_general_ci;
ALTER TABLE `topics` DISABLE KEYS;
INSERT INTO `topics` (`id`,`topic`,`parent_id`) VALUES
(1,'Война',0),
(2,'Победа \'и\' \\ салют',1);
ALTER TABLE `topics` ENABLE KEYS;

SET FOREIGN_KEY_CHECKS = 1;
-- Конец резервной копии
