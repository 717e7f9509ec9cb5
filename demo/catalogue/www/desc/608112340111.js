var desc='<p>5%ÑÌõ£°·£¬ÎÂºÍĞŞ»¤¼¡·ôÆÁÕÏ¡£</p><p><img src="{{base}}/img/0111_desc1.jpg" align="absmiddle"></p><p><img src="{{base}}/img/0111_desc2.jpg" align="absmiddle"></p>';
